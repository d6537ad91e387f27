// Finds the area of a page that holds its pictures, from what the engine has rendered: the boxes
// of the pictures (a lazy placeholder counts by its box), their places in the document and their
// links. Also finds the address of the page that follows in a paged gallery.
//
// Evaluated in the application's isolated world, it returns an object with two functions:
//   find(kind, realPictures, serialise) -> {element, text, count, linked, beside} or null
//     kind 'cards':    the gallery's cards of a list page; text holds one <a href> per card, so
//                      the capture follows exactly the cards' links and takes nothing else there
//     kind 'pictures': the largest group of pictures that look alike; where those are links
//                      straight to picture files, text holds the linked pictures instead; where
//                      every one is a link whose address does not tell, linked holds the link
//                      and caption of each, one after the other, for the capture to ask about
//     kind 'content':  the main picture or pictures of a content page, by rendered area; a
//                      picture that links to its full-size file gives that file instead; where
//                      the link's address does not tell, linked holds it as above and beside
//                      the text to scan with the linked pictures if they are taken
//   The text is the HTML the capture scans; `serialise` is the view's serialiser, so the real
//   picture addresses follow the same option as any capture. The element found is outlined.
//   next(area) -> the absolute address of the next page, or ''. Links inside `area` (the cards
//   found last) are passed over.
//   loadsMore() -> whether the page brings more of its list only by a button that runs a script.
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
  // Query parameters that only tell where a visitor came from: the page is the same without them.
  var TRACKING = /^(utm_[a-z_]+|spm|fbclid|gclid|yclid|msclkid|mc_cid|mc_eid|_hsenc|_hsmi|igshid)$/i;
  // The page an address names, for telling pages apart: without its #fragment and tracking
  // parameters, the other parameters in one order, so that a link that writes them in another
  // order names the same page.
  function pageKey(v) {
    try {
      var u = new URL(v, location.href), params = [];
      u.searchParams.forEach(function (value, key) {
        if (!TRACKING.test(key)) params.push([key, value]);
      });
      params.sort(function (a, b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; });
      var query = new URLSearchParams();
      params.forEach(function (kv) { query.append(kv[0], kv[1]); });
      var q = query.toString();
      return u.origin + u.pathname + (q ? '?' + q : '');
    } catch (e) {
      return withoutHash(String(v));
    }
  }
  var hereAddress = withoutHash(location.href);
  var herePath = hereAddress.split('?')[0];
  var here = pageKey(location.href);
  // Whether an absolute address names the page shown. Most addresses differ before their query,
  // which is told without taking them apart.
  function isHere(v) {
    v = withoutHash(v);
    if (v === hereAddress) return true;
    var q = v.indexOf('?');
    if ((q < 0 ? v : v.slice(0, q)) !== herePath) return false;
    return pageKey(v) === here;
  }
  // The host (and port) of an absolute web address, without "www.": read off the text, since a
  // page of thousands of cards asks it of every card.
  function hostOf(v) {
    var m = /^https?:\/\/(?:[^@\/?#]*@)?([^\/?#]*)/i.exec(v);
    return m ? m[1].toLowerCase().replace(/^www\./, '') : '';
  }
  var hereHost = hostOf(location.href);
  // A link that leaves the site for a page (not a picture): what ads and sponsors link to.
  function leavesSite(a) {
    return isWebLink(a) && hostOf(hrefOf(a)) !== hereHost && !PICTURE_FILE.test(a.pathname || '');
  }

  // The picture a link leads to by its address alone: its own when it names a picture file, else
  // one that a redirecting link carries whole in a parameter ("/out?url=https%3A%2F%2F...jpg"),
  // which is then taken without the detour. Null for any other link.
  function linkedPicture(a) {
    if (!isWebLink(a)) return null;
    if (PICTURE_FILE.test(a.pathname || '')) return hrefOf(a);
    var parameters = (a.search || '').slice(1).split('&');
    for (var i = 0; i < parameters.length; ++i) {
      var value = parameters[i].slice(parameters[i].indexOf('=') + 1);
      if (!/^https?(:|%3A)/i.test(value)) continue;
      try {
        var target = new URL(decodeURIComponent(value.replace(/\+/g, ' ')));
        if (/^https?:$/.test(target.protocol) && PICTURE_FILE.test(target.pathname)) {
          return target.href;
        }
      } catch (e) {
        // Not an address after all.
      }
    }
    return null;
  }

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

  // The items of a group that can be seen: a carousel shows one slide of its row and clips the
  // others away sideways, or stacks its slides in one place and fades between them. Only
  // clipping above the group's own container counts (a card that crops its picture hides no
  // card), and only sideways, since a list folded to its first rows still holds the rest. Of
  // pictures stacked in one place, one counts; a gallery's cards never stand on one another.
  function inSight(group) {
    if (group.length > 1 && group.length <= 50) {
      var spots = new Set();
      group = group.filter(function (i) {
        var r = i.el.getBoundingClientRect();
        var spot = Math.round(r.left / 4) + ',' + Math.round(r.top / 4);
        if (spots.has(spot)) return false;
        spots.add(spot);
        return true;
      });
    }
    var top = commonAncestor(group.map(function (i) { return i.card; }));
    var clips = [];
    for (var e = top; e && e !== document.body && e !== document.documentElement;
         e = e.parentElement) {
      if (/hidden|clip/.test(getComputedStyle(e).overflowX)) clips.push(e.getBoundingClientRect());
    }
    if (!clips.length) return group;
    return group.filter(function (i) {
      var r = i.el.getBoundingClientRect();
      return clips.every(function (c) { return r.right > c.left + 1 && r.left < c.right - 1; });
    });
  }

  // How much a group counts by what it covers: a gallery repeats its cards, so one picture alone,
  // or two, count for less; cards whose links mostly leave the site are ads or sponsors.
  function groupScore(group, needLinks) {
    var area = 0, away = 0;
    group.forEach(function (i) {
      area += Math.min(i.w, 2000) * Math.min(i.h, 2000);
      if (needLinks && leavesSite(i.link)) ++away;
    });
    var score = area * (group.length >= 3 ? 1 : group.length === 2 ? 0.6 : 0.3);
    return away * 2 > group.length ? score * 0.2 : score;
  }

  // Groups of pictures that look alike and stand alike; the best by the area they cover.
  function bestGroup(items, needLinks) {
    var groups = new Map();
    items.forEach(function (item) {
      if (needLinks) {
        item.link = cardLink(item);
        if (!item.link || isHere(hrefOf(item.link))) return;
      }
      var key = item.sig = signature(item);
      var g = groups.get(key);
      if (!g) groups.set(key, g = []);
      g.push(item);
    });
    var ranked = [];
    groups.forEach(function (group) {
      var mw = median(group.map(function (i) { return i.w; }));
      var mh = median(group.map(function (i) { return i.h; }));
      var shape = mw / mh;
      var alike = group.filter(function (i) {
        if (Math.abs(i.w - mw) <= 0.35 * mw || Math.abs(i.h - mh) <= 0.35 * mh) return true;
        // A featured card: the same shape as the others, a few times their size.
        var area = (i.w * i.h) / (mw * mh);
        return Math.abs(i.w / i.h - shape) <= 0.2 * shape && area <= 6;
      });
      ranked.push({items: alike, score: groupScore(alike, needLinks)});
    });
    ranked.sort(function (a, b) { return b.score - a.score; });
    // The best group of what can be seen: a group's score only falls when parts of it are out
    // of sight, so the look stops at the first group that no later one can beat.
    var best = null, bestScore = 0;
    for (var k = 0; k < ranked.length && ranked[k].score > bestScore; ++k) {
      var seen = inSight(ranked[k].items);
      var score = seen.length === ranked[k].items.length ? ranked[k].score
                                                          : groupScore(seen, needLinks);
      if (seen.length && score > bestScore) {
        bestScore = score;
        best = seen;
      }
    }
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


  // The caption a figure writes under its picture, where the picture names none itself.
  function figureCaption(img) {
    var figure = img.closest('figure');
    var caption = figure && figure.getElementsByTagName('img').length === 1
        ? figure.querySelector('figcaption') : null;
    return caption ? text(caption).slice(0, 200) : '';
  }

  // With the real addresses written in, the <noscript> copy of a lazy picture (for browsers
  // without scripts) only repeats it, and under an address as written there, which the scanner
  // would take for a second picture: it is left out. Without them it may be all that names the
  // real picture, and stays.
  function withoutNoscript(t, realPictures) {
    if (!realPictures || !document.getElementsByTagName('noscript').length) return t;
    var s = typeof t === 'string' ? t : new TextDecoder().decode(t);
    return s.indexOf('<noscript') < 0 ? t
        : s.replace(/<noscript\b[^>]*>[\s\S]*?<\/noscript>/gi, '');
  }

  // Runs `serialise` with each chosen picture that names nothing itself given its figure's
  // caption as its alt text, for the scanner to read; the page is as it was afterwards.
  function withCaptions(chosen, serialise) {
    var lent = [];
    chosen.forEach(function (i) {
      var img = i.el;
      if (img.localName !== 'img' || img.getAttribute('alt') || img.getAttribute('title')) return;
      var c = figureCaption(img);
      if (!c) return;
      lent.push([img, img.getAttribute('alt')]);
      img.setAttribute('alt', c);
    });
    try {
      return serialise();
    } finally {
      lent.forEach(function (l) {
        if (l[1] === null) l[0].removeAttribute('alt'); else l[0].setAttribute('alt', l[1]);
      });
    }
  }

  // A content page's main pictures stand in its main column: where they fall into branches of the
  // page that stand side by side (an article and a sidebar beside it), the branch with clearly
  // the most picture area is the article, and the pictures beside it are the sidebar's. Branches
  // one above the other (paragraphs of one article), or about as big (a pair of pictures side by
  // side), all stay.
  function mainColumn(chosen) {
    for (var round = 0; round < 6 && chosen.length > 1; ++round) {
      var top = commonAncestor(chosen.map(function (i) { return i.el; }));
      var branches = new Map();
      chosen.forEach(function (i) {
        var b = i.el;
        while (b.parentElement && b.parentElement !== top) b = b.parentElement;
        var g = branches.get(b);
        if (!g) branches.set(b, g = {el: b, area: 0, items: []});
        g.area += i.w * i.h;
        g.items.push(i);
      });
      var heaviest = null;
      branches.forEach(function (g) { if (!heaviest || g.area > heaviest.area) heaviest = g; });
      var h = heaviest.el.getBoundingClientRect(), beside = new Set();
      branches.forEach(function (g) {
        if (g === heaviest || heaviest.area < 2 * g.area) return;
        var r = g.el.getBoundingClientRect();
        var apart = r.right <= h.left + 1 || r.left >= h.right - 1;
        var level = r.top < h.bottom && r.bottom > h.top;
        if (apart && level) g.items.forEach(function (i) { beside.add(i); });
      });
      if (!beside.size) break;
      chosen = chosen.filter(function (i) { return !beside.has(i); });
    }
    return chosen;
  }

  function caption(item) {
    var img = item.el.localName === 'img' ? item.el : null;
    var c = (img && (img.getAttribute('alt') || img.getAttribute('title'))) ||
        (item.link && text(item.link)) || text(item.card);
    return c.slice(0, 200);
  }

  // A content page's main pictures that are links of their own to their full-size files: by the
  // link's extension (direct), or by what the link answers with, which the capture asks (asked).
  // Links to web pages (the next photo, another post, the site's own viewer) and links that wrap
  // more than the one picture leave the preview as it is (kept).
  function fullSizeLinks(chosen) {
    var out = {direct: [], asked: [], kept: []};
    chosen.forEach(function (i) {
      var a = i.el.closest('a[href]');
      var own = a && isWebLink(a) && !isHere(hrefOf(a)) &&
          a.getElementsByTagName('img').length <= (i.background ? 0 : 1);
      var path = own ? a.pathname || '' : '';
      var img = i.el.localName === 'img' ? i.el : null;
      var d = {
        item: i,
        link: a,
        caption: ((img && (img.getAttribute('alt') || img.getAttribute('title') ||
                           figureCaption(img))) || (a && a.getAttribute('title')) || '')
                     .slice(0, 200)
      };
      d.file = own ? linkedPicture(a) : null;
      if (d.file) out.direct.push(d);
      else if (own && !WEB_PAGE_FILE.test(path)) out.asked.push(d);
      else out.kept.push(i);
    });
    return out;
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
    var chosen, parts = [], text = null, linked = [], beside = '';
    if (kind === 'content') {
      // Pictures that link away from the site are ads, unless nothing else is there.
      var own = items.filter(function (i) { return !leavesSite(i.el.closest('a[href]')); });
      if (own.length) items = own;
      var biggest = 0;
      items.forEach(function (i) { biggest = Math.max(biggest, i.w * i.h); });
      chosen = withPending(mainColumn(items.filter(function (i) {
        return Math.min(i.w, i.h) >= MAIN_MIN_SIDE && i.w * i.h >= MAIN_SHARE * biggest;
      })), false);
      var full = fullSizeLinks(chosen);
      var shown = function (list) {
        if (!list.length) return '';
        var t = withCaptions(list, function () {
          return serialise(list.map(function (i) { return i.el; }), true, realPictures, 'one-pass');
        });
        return withoutNoscript(t, realPictures);
      };
      if (!full.direct.length && !full.asked.length) {
        text = shown(chosen);
      } else {
        // A preview that is a link to its full-size file: the file is the picture wanted.
        var files = full.direct.map(function (d) {
          return '<img src="' + escapeAddress(d.file) + '" alt="' + escapeAttribute(d.caption) +
              '">';
        }).join('\n');
        var asText = function (t) {
          return typeof t === 'string' ? t : new TextDecoder().decode(t);
        };
        // Links whose addresses do not tell: the previews stay unless the capture finds that the
        // links answer with pictures; then the rest is scanned beside the linked pictures.
        var kept = full.kept;
        text = asText(shown(kept.concat(full.asked.map(function (d) { return d.item; })))) +
            '\n' + files;
        if (full.asked.length) {
          beside = asText(shown(kept)) + '\n' + files;
          full.asked.forEach(function (d) { linked.push(hrefOf(d.link), d.caption); });
        }
      }
    } else {
      chosen = withPending(bestGroup(items, kind === 'cards') || [], kind === 'cards');
      if (kind === 'cards') {
        // Cards of a gallery lead to its own pages; the few among them that leave the site are
        // sponsored ones.
        var staying = chosen.filter(function (i) { return !leavesSite(i.link); });
        if (staying.length * 2 >= chosen.length) chosen = staying;
        var seen = new Set();
        chosen.forEach(function (i) {
          var href = hrefOf(i.link);
          if (seen.has(href)) return;
          seen.add(href);
          // The address as it stands: the scanner takes it so, "&" and all.
          parts.push('<a href="' + escapeAddress(href) + '">' + escapeAttribute(caption(i)) +
                     '</a>');
        });
      } else {
        chosen.forEach(function (i) { i.link = i.link || cardLink(i); });
        var direct = chosen.filter(function (i) {
          return i.link && (i.file = linkedPicture(i.link)) !== null;
        });
        if (chosen.length && direct.length * 2 >= chosen.length) {
          // Thumbnails that link straight to pictures: the linked pictures are the ones wanted.
          direct.forEach(function (i) {
            parts.push('<img src="' + escapeAddress(i.file) + '" alt="' +
                       escapeAttribute(caption(i)) + '">');
          });
        } else {
          // Links whose addresses do not tell: the capture may ask what they answer with.
          // Links to web pages by their extension never answer with a picture.
          var pages = chosen.some(function (i) {
            return !isWebLink(i.link) || WEB_PAGE_FILE.test(i.link.pathname || '') ||
                isHere(hrefOf(i.link));
          });
          if (!pages) {
            chosen.forEach(function (i) { linked.push(hrefOf(i.link), caption(i)); });
          }
          // The whole card carries the caption; a card with more pictures gives only its own.
          text = withCaptions(chosen, function () {
            return serialise(chosen.map(function (i) {
              var one = i.card.getElementsByTagName('img').length <= (i.background ? 0 : 1);
              return one ? i.card : i.el;
            }), true, realPictures, 'one-pass');
          });
          text = withoutNoscript(text, realPictures);
        }
      }
    }
    if (!chosen.length) {
      state.found = null;
      return null;
    }
    var area = commonAncestor(chosen.map(function (i) { return i.card; }));
    outline(area);
    // The cards' own links, which a next page never is (next() below). A picture of a post may
    // link on to the post's next page, as its pager does: only cards that lead to content pages
    // lend their addresses.
    var cardLinks = new Set();
    chosen.forEach(function (i) {
      var a = kind === 'cards' ? i.link || cardLink(i) : null;
      if (a) cardLinks.add(hrefOf(a));
    });
    state.found = {el: area, kind: kind, links: cardLinks};
    // The text to scan: UTF-8 bytes from the serialiser, or the markup written here.
    return {
      element: area,
      text: text !== null ? text : parts.join('\n'),
      count: chosen.length,
      linked: linked,
      beside: beside
    };
  }

  // ---- The next page ----

  var NEXT_WORDS = /^(下一页|下页|后页|後頁|下一頁|下壹页|下一张|下一張|下一幅|下一图|下一圖|next|nextpage|next page|next photo|next image|next picture|older|older posts|older entries|次へ|次のページ|다음|다음 페이지|suivant|suivante|page suivante|siguiente|página siguiente|weiter|nächste|nächste seite|próxima|próxima página|successiva|volgende|следующая|далее)$/i;
  // One sign alone; two (>>, »») often stand for the last page.
  var NEXT_SIGNS = /^(›|»|>|→|⟩|❯|▶|►|〉)$/;
  var NOT_NEXT = /(prev|previous|上一页|上页|前页|first|首页|last|末页|尾页|back|«|‹|←)/i;
  var CURRENT_CLASS = /(^|[\s_-])(current|active|selected|cur|on|now|thispage|page-current)($|[\s_-])/i;
  // Class names that pagers give their next link, for a link that shows only an icon.
  var NEXT_CLASS = /(^|[\s_-])(next|nextpage|nextpostslink|next-page|pagination-next|page-next|pager-next)($|[\s_-])/i;
  // What a control that loads more of a list says.
  var LOAD_MORE = /^(点击)?(加载|載入|显示|顯示)更多(图片|内容|圖片|內容)?$|^(load|show) more( photos| pictures| posts| items)?$/i;
  // A page number as pagers write it: 7, [7], (7), 第7页.
  var PAGE_NUMBER = /^[\[(（【]?\s*(?:第\s*)?(\d{1,5})\s*(?:页|頁)?\s*[\])）】]?$/;

  function classOf(e) {
    return e && typeof e.className === 'string' ? e.className : '';
  }
  function pageNumber(e) {
    var m = PAGE_NUMBER.exec(text(e));
    return m ? +m[1] : null;
  }
  // What a link says it is: its text, its label and title, and those of what it shows (an arrow
  // icon's title or label, a picture's alt text).
  function label(a) {
    var names = [text(a), a.getAttribute('aria-label') || '', a.getAttribute('title') || ''];
    var inner = a.querySelectorAll('[aria-label],[title],img[alt]');
    for (var i = 0; i < inner.length && i < 4; ++i) {
      var e = inner[i];
      names.push(e.getAttribute('aria-label') || e.getAttribute('title') || e.getAttribute('alt') || '');
    }
    return names;
  }
  function isDisabled(a) {
    if (a.hasAttribute('disabled') || a.getAttribute('aria-disabled') === 'true') return true;
    for (var e = a; e && e !== document.body; e = e.parentElement) {
      if (/(^|\s)disabled(\s|$)/i.test(classOf(e))) return true;
    }
    return false;
  }
  // Whether a link is one of the gallery's cards: inside the area found, a link around a picture
  // or one with the address of a card that leads to a content page. A pager inside the area (a post's single picture and its
  // pager in one article) is no card. Without the finding's links, every link of the area is.
  function inCards(a, area) {
    if (!area || !area.contains(a)) return false;
    var found = state.found && state.found.el === area ? state.found.links : null;
    return !found || found.has(a.href) || a.querySelector('img,picture') !== null;
  }
  function usable(a, area) {
    if (!isWebLink(a)) return false;
    if (isHere(a.href)) return false;
    if (inCards(a, area)) return false;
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

  // The pager of numbers around a numbered link: the nearest element above it that holds another
  // link too (a pager at its last page may show one number link beside a "previous" link).
  function pagerOf(link) {
    var p = link.parentElement;
    for (var depth = 0; p && p !== document.body && depth < 4; ++depth, p = p.parentElement) {
      if (p.querySelectorAll('a[href]').length >= 2) return p;
    }
    return null;
  }
  // The current page's number in a pager: marked by aria-current, a link to the page itself, a
  // number marked by its class (or its parent's), else the one number that is no link.
  function currentNumber(pager, numbered) {
    var marked = pager.querySelectorAll('[aria-current="page"],[aria-current="true"]');
    for (var i = 0; i < marked.length; ++i) {
      if (pageNumber(marked[i]) !== null) return pageNumber(marked[i]);
    }
    for (var j = 0; j < numbered.length; ++j) {
      if (pager.contains(numbered[j].a) && isHere(numbered[j].a.href)) return numbered[j].n;
    }
    var plain = null, classed = null;
    var all = pager.querySelectorAll('*');
    for (var k = 0; k < all.length && classed === null; ++k) {
      var e = all[k];
      if (e.childElementCount) continue;
      var n = pageNumber(e);
      if (n === null) continue;
      if (CURRENT_CLASS.test(classOf(e) + ' ' + classOf(e.parentElement))) {
        classed = n;
      } else if (plain === null && !e.closest('a[href]')) {
        plain = n;
      }
    }
    return classed !== null ? classed : plain;
  }
  // The next page by the pager of numbers: the link to the current number + 1. Returns null when
  // the page shows no pager whose current page can be told, '' at a pager's last page.
  function nextByNumber(links, area) {
    var numbered = [];
    for (var m = 0; m < links.length; ++m) {
      var n = pageNumber(links[m]);
      if (n !== null && !inCards(links[m], area)) numbered.push({a: links[m], n: n});
    }
    var pagers = [], lastPage = false;
    for (var i = 0; i < numbered.length && pagers.length < 20; ++i) {
      var pager = pagerOf(numbered[i].a);
      if (!pager || pagers.indexOf(pager) >= 0) continue;
      pagers.push(pager);
      var current = currentNumber(pager, numbered);
      if (current === null) continue;
      for (var x = 0; x < numbered.length; ++x) {
        if (numbered[x].n === current + 1 && pager.contains(numbered[x].a) &&
            usable(numbered[x].a, area)) {
          return numbered[x].a.href;
        }
      }
      lastPage = true;
    }
    return lastPage ? '' : null;
  }

  function next(area) {
    if (!area && state.found && state.found.kind !== 'content') area = state.found.el;
    if (area && !document.contains(area)) area = null;
    var rel = document.querySelectorAll('link[rel~="next" i][href], a[rel~="next" i][href]');
    for (var i = 0; i < rel.length; ++i) {
      var l = rel[i];
      if (l.localName === 'link' ? /^https?:/.test(l.href) && !isHere(l.href) : usable(l, area)) {
        return l.href;
      }
    }
    var links = document.querySelectorAll('a[href]');
    for (var j = 0; j < links.length; ++j) {
      var a = links[j];
      if (!usable(a, area)) continue;
      if (label(a).some(isNextText)) return a.href;
    }
    // A pager of numbers that shows its current page tells the next one, or that there is none.
    var byNumber = nextByNumber(links, area);
    if (byNumber !== null) return byNumber;
    // Last, a link that only an icon shows, named "next" by its class (or its parent's).
    for (var k = 0; k < links.length; ++k) {
      var c = links[k];
      if (text(c).length > 12 || label(c).some(function (t) { return NOT_NEXT.test(t); })) continue;
      if (NEXT_CLASS.test(classOf(c) + ' ' + (c.id || '') + ' ' + classOf(c.parentElement)) &&
          usable(c, area)) {
        return c.href;
      }
    }
    // A "load more" link that opens a page of its own, for browsers without scripts.
    for (var m = 0; m < links.length; ++m) {
      if (LOAD_MORE.test(text(links[m])) && usable(links[m], area)) return links[m].href;
    }
    return '';
  }

  // Whether the page shows a control that loads more of its list by a script: a button, or a link
  // that opens no other page.
  function loadsMore() {
    var controls = document.querySelectorAll('button,[role=button],a,input[type=button]');
    for (var i = 0; i < controls.length; ++i) {
      var c = controls[i];
      var words = (c.localName === 'input' ? c.value : text(c)).replace(/\s+/g, ' ').trim();
      if (!LOAD_MORE.test(words)) continue;
      if (c.localName === 'a' && isWebLink(c) && !isHere(hrefOf(c))) continue;
      var r = c.getBoundingClientRect();
      if (r.width > 0 || r.height > 0) return true;
    }
    return false;
  }

  return {find: find, next: next, loadsMore: loadsMore};
})()
