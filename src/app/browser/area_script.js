// Finds the area of a page that holds its pictures, from what the engine has rendered: the boxes
// of the pictures (a lazy placeholder counts by its box), their places in the document and their
// links. Also finds the address of the page that follows in a paged gallery.
//
// Evaluated in the application's isolated world, it returns an object with two functions:
//   find(kind, realPictures, serialise) -> {element, text, count, linked} or null
//     kind 'cards':    the gallery's cards of a list page; text holds one <a href> per card, so
//                      the capture follows exactly the cards' links and takes nothing else there
//     kind 'pictures': the largest group of pictures that look alike; where those are links
//                      straight to picture files, text holds the linked pictures instead; where
//                      every one is a link whose address does not tell, linked holds the link
//                      and caption of each, one after the other, for the capture to ask about
//     kind 'content':  the main picture or pictures of a content page, by rendered area
//   The text is the HTML the capture scans; `serialise` is the view's serialiser, so the real
//   picture addresses follow the same option as any capture. The element found is outlined.
//   next(area) -> the absolute address of the next page, or ''. Links inside `area` (the cards
//   found last) are passed over.
(function () {
  'use strict';

  // Pictures smaller than this on either side are icons, emoji, buttons or avatars of little lists.
  var MIN_SIDE = 40;
  // A content page's main pictures are at least this big on their shorter side...
  var MAIN_MIN_SIDE = 100;
  // ...and at least this share of the biggest picture's area.
  var MAIN_SHARE = 0.25;
  var OUTLINE = '#F36 solid 2px';
  var PICTURE_FILE = /\.(jpe?g|png|gif|webp|avif|bmp)(?:[?#]|$)/i;
  var WEB_PAGE_FILE = /\.(html?|shtml|xhtml)$/i;
  // Page furniture: its pictures are never the gallery.
  var FURNITURE = 'header,nav,footer,aside,[role=banner],[role=navigation],[role=complementary]';

  function escapeAttribute(v) {
    return String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')
        .replace(/>/g, '&gt;');
  }
  // An address as the capture's scanner reads it: whole, up to its closing quote.
  function escapeAddress(v) {
    return String(v).replace(/"/g, '%22').replace(/</g, '%3C').replace(/>/g, '%3E');
  }
  function text(el) {
    return (el.textContent || '').replace(/\s+/g, ' ').trim();
  }
  // The absolute address of a link, asked of the engine once per link.
  var hrefs = new Map();
  function hrefOf(a) {
    var h = hrefs.get(a);
    if (h === undefined) hrefs.set(a, h = a.href);
    return h;
  }
  function isWebLink(a) {
    return a && /^https?:/i.test(hrefOf(a));
  }
  function withoutHash(v) {
    var i = v.indexOf('#');
    return i < 0 ? v : v.slice(0, i);
  }
  var here = withoutHash(location.href);

  // ---- The pictures of the page as rendered ----

  // The elements that may show a CSS background picture: those named by a rule that sets one, and
  // those with one in their own style; every element when a style sheet cannot be read (another
  // site's).
  function backgroundCandidates() {
    var selectors = [], readable = true;
    function walk(rules) {
      for (var i = 0; i < rules.length; ++i) {
        var r = rules[i];
        if (r.cssRules && !r.selectorText) {
          walk(r.cssRules);
        } else if (r.selectorText && r.style &&
                   /url\(/.test(r.style.backgroundImage || r.style.background || '')) {
          selectors.push(r.selectorText);
        }
      }
    }
    for (var s = 0; s < document.styleSheets.length && readable; ++s) {
      try {
        walk(document.styleSheets[s].cssRules);
      } catch (e) {
        readable = false;
      }
    }
    if (!readable) return document.body.getElementsByTagName('*');
    var found = new Set();
    function add(list) {
      for (var k = 0; k < list.length; ++k) found.add(list[k]);
    }
    add(document.body.querySelectorAll('[style*="url("]'));
    selectors.forEach(function (selector) {
      try {
        add(document.body.querySelectorAll(selector.replace(/::?(before|after)\b/g, '')));
      } catch (e) {
        // A selector this engine reads in a style sheet but not in a query: nothing to add.
      }
    });
    return Array.from(found);
  }

  // Pictures that have not come yet (lazy ones the browser has not fetched, with no size of their
  // own): they have no box to go by, and join a group found among the others where they stand
  // as its pictures do.
  var pending = [];

  function collectItems() {
    var items = [];
    pending = [];
    var holdsPicture = new Set();
    // Every box is read in one pass with nothing written in between, so the engine lays the
    // page out at most once; the plain offset sizes cost far less than a rectangle object each
    // on a page of thousands of pictures.
    var imgs = Array.prototype.slice.call(document.getElementsByTagName('img'));
    var n = imgs.length, widths = new Float64Array(n), heights = new Float64Array(n);
    for (var i = 0; i < n; ++i) {
      widths[i] = imgs[i].offsetWidth;
      heights[i] = imgs[i].offsetHeight;
    }
    for (i = 0; i < n; ++i) {
      var img = imgs[i];
      for (var p = img.parentElement; p && !holdsPicture.has(p); p = p.parentElement) {
        holdsPicture.add(p);
      }
      if (widths[i] < MIN_SIDE || heights[i] < MIN_SIDE) {
        if (!img.complete || img.naturalWidth === 0) {
          pending.push({el: img, w: 0, h: 0, background: false});
        }
        continue;
      }
      items.push({el: img, w: widths[i], h: heights[i], background: false});
    }
    // Pictures set as a CSS background, on elements that hold no <img>: where the page's style
    // sheets can be read, only the elements their background rules (and inline styles) name are
    // looked at, since the style of every element costs.
    var candidates = backgroundCandidates();
    for (var j = 0; j < candidates.length; ++j) {
      var el = candidates[j];
      if (holdsPicture.has(el)) continue;
      var tag = el.localName;
      if (tag === 'img' || tag === 'script' || tag === 'style' || tag === 'iframe' ||
          tag === 'svg' || tag === 'video' || tag === 'canvas' || tag === 'body' || tag === 'html') {
        continue;
      }
      var b = el.getBoundingClientRect();
      if (b.width < MIN_SIDE || b.height < MIN_SIDE) continue;
      var style = getComputedStyle(el);
      if (style.backgroundImage && style.backgroundImage.indexOf('url(') >= 0 &&
          el.childElementCount <= 8 && (b.width * b.height) < 4e6) {
        items.push({el: el, w: b.width, h: b.height, background: true});
      }
    }
    return items;
  }

  // Leaves out the items inside page furniture and gives each of the others its card: the largest
  // element around it that holds no other item. One walk up from every item does both (on a big
  // page every element touched costs).
  function assignCards(items) {
    var furniture = new Set(document.querySelectorAll(FURNITURE));
    var body = document.body, count = new Map();
    state.count = count;
    state.furniture = furniture;
    var kept = items.filter(function (item) {
      var path = [];
      // The nearest link around the picture (or the picture's element itself), by its place on
      // the way up: -1 for the element, -2 for none.
      item.anchorAt = item.el.localName === 'a' && item.el.hasAttribute('href') ? -1 : -2;
      for (var p = item.el.parentElement; p && p !== body; p = p.parentElement) {
        if (furniture.has(p)) return false;
        if (item.anchorAt === -2 && p.localName === 'a' && p.hasAttribute('href')) {
          item.anchorAt = path.length;
        }
        path.push(p);
      }
      item.path = path;
      for (var k = 0; k < path.length; ++k) count.set(path[k], (count.get(path[k]) || 0) + 1);
      return !furniture.has(item.el);
    });
    kept.forEach(function (item) {
      var card = item.el, at = -1;
      for (var k = 0; k < item.path.length && count.get(item.path[k]) === 1; ++k) {
        card = item.path[k];
        at = k;
      }
      item.card = card;
      // A link around the picture counts only inside the card.
      item.anchor = item.anchorAt === -1 ? item.el
          : item.anchorAt >= 0 && item.anchorAt <= at ? item.path[item.anchorAt] : null;
      item.path = null;
    });
    return kept;
  }

  // Where an element stands in the document, as a number that sibling and cousin cards share:
  // the tag and classes (without digits) of every ancestor. Below the card only tags count, so
  // that states such as "loaded" or "active" do not split a gallery. Each element's place is
  // worked out once, as a small number for the short text "parent's number > tag.classes", so
  // that groups are keyed by numbers, never by the long paths themselves.
  var places = new Map(), placeNumbers = new Map();
  function numberOf(key) {
    var n = placeNumbers.get(key);
    if (n === undefined) placeNumbers.set(key, n = placeNumbers.size + 1);
    return n;
  }
  function classes(el) {
    var c = typeof el.className === 'string' ? el.className : '';
    return c ? '.' + c.replace(/[0-9]+/g, '').trim().split(/\s+/).sort().join('.') : '';
  }
  function ancestry(el) {
    if (!el) return 0;
    var known = places.get(el);
    if (known !== undefined) return known;
    var n = numberOf(ancestry(el.parentElement) + '>' + el.localName + classes(el));
    places.set(el, n);
    return n;
  }
  function signature(item) {
    var inside = '';
    for (var e = item.el; e && e !== item.card; e = e.parentElement) inside = '>' + e.localName + inside;
    return numberOf(ancestry(item.card.parentElement) + '>' + item.card.localName + inside +
                    (item.background ? '~bg' : ''));
  }

  function median(values) {
    var v = values.slice().sort(function (a, b) { return a - b; });
    return v.length ? v[v.length >> 1] : 0;
  }

  // The card's link: the one around the picture, else the first in the card.
  function cardLink(item) {
    var a = item.anchor || item.card.querySelector('a[href]');
    return isWebLink(a) ? a : null;
  }

  // Groups of pictures that look alike and stand alike; the best by the area they cover.
  function bestGroup(items, needLinks) {
    var groups = new Map();
    items.forEach(function (item) {
      if (needLinks) {
        item.link = cardLink(item);
        if (!item.link || withoutHash(hrefOf(item.link)) === here) return;
      }
      var key = item.sig = signature(item);
      var g = groups.get(key);
      if (!g) groups.set(key, g = []);
      g.push(item);
    });
    var best = null, bestScore = 0;
    groups.forEach(function (group) {
      var mw = median(group.map(function (i) { return i.w; }));
      var mh = median(group.map(function (i) { return i.h; }));
      var alike = group.filter(function (i) {
        return Math.abs(i.w - mw) <= 0.35 * mw || Math.abs(i.h - mh) <= 0.35 * mh;
      });
      var area = 0;
      alike.forEach(function (i) { area += Math.min(i.w, 2000) * Math.min(i.h, 2000); });
      var score = area * (alike.length >= 3 ? 1 : alike.length === 2 ? 0.7 : 0.5);
      if (score > bestScore) {
        bestScore = score;
        best = alike;
      }
    });
    return best;
  }

  // The pending pictures that stand where the chosen ones do, added to them in page order.
  function withPending(chosen, needLinks) {
    if (!chosen.length || !pending.length) return chosen;
    var keys = new Set(chosen.map(function (i) { return i.sig || (i.sig = signature(i)); }));
    var body = document.body, added = [];
    pending.forEach(function (item) {
      var card = item.el;
      for (var p = item.el.parentElement; p && p !== body; p = p.parentElement) {
        if (state.furniture.has(p)) return;
        if (state.count.has(p)) break;
        card = p;
      }
      item.card = card;
      if (!keys.has(signature(item))) return;
      if (needLinks) {
        var a = item.el.closest('a[href]');
        item.anchor = a && card.contains(a) ? a : null;
        item.link = cardLink(item);
        if (!item.link) return;
      }
      added.push(item);
    });
    if (!added.length) return chosen;
    return chosen.concat(added).sort(function (a, b) {
      return a.card === b.card ? 0
          : a.card.compareDocumentPosition(b.card) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
    });
  }

  function commonAncestor(elements) {
    var a = elements[0];
    for (var i = 1; i < elements.length && a; ++i) {
      while (a && !a.contains(elements[i])) a = a.parentElement;
    }
    return a || document.body;
  }


  function caption(item) {
    var img = item.el.localName === 'img' ? item.el : null;
    var c = (img && (img.getAttribute('alt') || img.getAttribute('title'))) ||
        (item.link && text(item.link)) || text(item.card);
    return c.slice(0, 200);
  }

  var state = window.__vantrelArea || (window.__vantrelArea = {outlined: null, found: null});

  function outline(el) {
    if (state.outlined && state.outlined.el !== el) {
      state.outlined.el.style.outline = state.outlined.before;
    }
    if (!state.outlined || state.outlined.el !== el) {
      state.outlined = {el: el, before: el.style.outline};
    }
    el.style.outline = OUTLINE;
  }

  function find(kind, realPictures, serialise) {
    if (!document.body) return null;
    var items = assignCards(collectItems());
    var chosen, parts = [], text = null, linked = [];
    if (kind === 'content') {
      var biggest = 0;
      items.forEach(function (i) { biggest = Math.max(biggest, i.w * i.h); });
      chosen = withPending(items.filter(function (i) {
        return Math.min(i.w, i.h) >= MAIN_MIN_SIDE && i.w * i.h >= MAIN_SHARE * biggest;
      }), false);
      text = serialise(chosen.map(function (i) { return i.el; }), true, realPictures, 'one-pass');
    } else {
      chosen = withPending(bestGroup(items, kind === 'cards') || [], kind === 'cards');
      if (kind === 'cards') {
        var seen = new Set();
        chosen.forEach(function (i) {
          var href = hrefOf(i.link);
          if (seen.has(href)) return;
          seen.add(href);
          parts.push('<a href="' + escapeAttribute(href) + '">' + escapeAttribute(caption(i)) +
                     '</a>');
        });
      } else {
        chosen.forEach(function (i) { i.link = i.link || cardLink(i); });
        var direct = chosen.filter(function (i) {
          return i.link && PICTURE_FILE.test(i.link.pathname || '');
        });
        if (chosen.length && direct.length * 2 >= chosen.length) {
          // Thumbnails that link straight to pictures: the linked pictures are the ones wanted.
          direct.forEach(function (i) {
            parts.push('<img src="' + escapeAddress(hrefOf(i.link)) + '" alt="' +
                       escapeAttribute(caption(i)) + '">');
          });
        } else {
          // Links whose addresses do not tell: the capture may ask what they answer with.
          // Links to web pages by their extension never answer with a picture.
          var pages = chosen.some(function (i) {
            return !isWebLink(i.link) || WEB_PAGE_FILE.test(i.link.pathname || '') ||
                withoutHash(hrefOf(i.link)) === here;
          });
          if (!pages) {
            chosen.forEach(function (i) { linked.push(hrefOf(i.link), caption(i)); });
          }
          // The whole card carries the caption; a card with more pictures gives only its own.
          text = serialise(chosen.map(function (i) {
            var one = i.card.getElementsByTagName('img').length <= (i.background ? 0 : 1);
            return one ? i.card : i.el;
          }), true, realPictures, 'one-pass');
        }
      }
    }
    if (!chosen.length) {
      state.found = null;
      return null;
    }
    var area = commonAncestor(chosen.map(function (i) { return i.card; }));
    outline(area);
    state.found = {el: area, kind: kind};
    // The text to scan: UTF-8 bytes from the serialiser, or the markup written here.
    return {
      element: area,
      text: text !== null ? text : parts.join('\n'),
      count: chosen.length,
      linked: linked
    };
  }

  // ---- The next page ----

  var NEXT_WORDS = /^(下一页|下页|后页|後頁|下一頁|下壹页|next|nextpage|next page|older|older posts|older entries|次へ|次のページ|다음)$/i;
  // One sign alone; two (>>, »») often stand for the last page.
  var NEXT_SIGNS = /^(›|»|>|→|⟩|❯|▶|►|〉)$/;
  var NOT_NEXT = /(prev|previous|上一页|上页|前页|first|首页|last|末页|尾页|back|«|‹|←)/i;
  var CURRENT_CLASS = /(^|[\s_-])(current|active|selected|cur|on|now|thispage|page-current)($|[\s_-])/i;

  function label(a) {
    return [text(a), a.getAttribute('aria-label') || '', a.getAttribute('title') || ''];
  }
  function isDisabled(a) {
    if (a.hasAttribute('disabled') || a.getAttribute('aria-disabled') === 'true') return true;
    for (var e = a; e && e !== document.body; e = e.parentElement) {
      if (/(^|\s)disabled(\s|$)/i.test(typeof e.className === 'string' ? e.className : '')) {
        return true;
      }
    }
    return false;
  }
  function usable(a, area) {
    if (!isWebLink(a)) return false;
    if (withoutHash(a.href) === here) return false;
    if (area && area.contains(a)) return false;
    if (isDisabled(a)) return false;
    var r = a.getBoundingClientRect();
    return r.width > 0 || r.height > 0;
  }
  function isNextText(t) {
    t = t.replace(/\s+/g, ' ').trim();
    if (!t || t.length > 30) return false;
    if (NEXT_SIGNS.test(t.replace(/\s/g, ''))) return true;
    if (NOT_NEXT.test(t)) return false;
    var words = t.replace(/[\s›»>→⟩❯▶►〉\u2192\u203a\u00bb\[\]【】()（）<«‹]+/g, ' ').trim();
    return NEXT_WORDS.test(words) || NEXT_WORDS.test(words.replace(/\s/g, ''));
  }

  function next(area) {
    if (!area && state.found && state.found.kind !== 'content') area = state.found.el;
    if (area && !document.contains(area)) area = null;
    var rel = document.querySelectorAll('link[rel~="next" i][href], a[rel~="next" i][href]');
    for (var i = 0; i < rel.length; ++i) {
      var l = rel[i];
      if (l.localName === 'link' ? /^https?:/.test(l.href) && withoutHash(l.href) !== here
                                 : usable(l, area)) {
        return l.href;
      }
    }
    var links = document.querySelectorAll('a[href]');
    for (var j = 0; j < links.length; ++j) {
      var a = links[j];
      if (!usable(a, area)) continue;
      var names = label(a);
      if (names.some(isNextText)) return a.href;
    }
    // A pager of numbers: the link to the number after the current one.
    var current = null;
    var marked = document.querySelectorAll('[aria-current="page"]');
    for (var k = 0; k < marked.length && current === null; ++k) {
      if (/^\d+$/.test(text(marked[k]))) current = +text(marked[k]);
    }
    var numbered = [];
    for (var m = 0; m < links.length; ++m) {
      var n = text(links[m]);
      if (/^\d{1,5}$/.test(n)) numbered.push(links[m]);
    }
    if (current === null) {
      for (var c = 0; c < numbered.length && current === null; ++c) {
        if (withoutHash(numbered[c].href) === here) current = +text(numbered[c]);
      }
    }
    if (current === null && numbered.length) {
      // The current number is often plain text, or a link marked by its class, among the
      // pager's links.
      var pager = numbered[0].parentElement;
      while (pager && pager.querySelectorAll('a[href]').length < 2) pager = pager.parentElement;
      if (pager) {
        var plain = pager.querySelectorAll('*');
        for (var q = 0; q < plain.length && current === null; ++q) {
          var e = plain[q];
          if (e.childElementCount || !/^\d{1,5}$/.test(text(e))) continue;
          var cls = (typeof e.className === 'string' ? e.className : '') + ' ' +
              (e.parentElement && typeof e.parentElement.className === 'string'
                   ? e.parentElement.className : '');
          if (!e.closest('a[href]') || CURRENT_CLASS.test(cls)) current = +text(e);
        }
      }
    }
    if (current === null) return '';
    for (var x = 0; x < numbered.length; ++x) {
      if (+text(numbered[x]) === current + 1 && usable(numbered[x], area)) return numbered[x].href;
    }
    return '';
  }

  return {find: find, next: next};
})()
