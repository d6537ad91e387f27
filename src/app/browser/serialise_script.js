// Serialises an element of the page for the capture: its outer (or inner) HTML, with every src and
// href that the engine resolves written as the absolute address it resolves to, and with "<" and
// ">" inside attribute values escaped, so that the capture's scanner, which cuts values at quotes
// and angle brackets, reads each value whole. The live page is never changed.
//
// Called as (this script)(element, outer, realPictures, method) in the application's isolated
// world (element may also be an array of elements), which shares the document with the page but
// not its globals. Returns the UTF-8 bytes of
// the text: the engine hands a byte array over as it stands, while a big string costs several
// conversions on its way out.
//
// Two ways lead to the same text:
// - one pass over the engine's own serialisation of the live element, editing only the values
//   that change; each start tag of the text stands for the next element in tree order, and the
//   pass checks that the two agree (the name of every element it looks at, and the number of
//   elements);
// - the old way, from a copy of the element in a document of its own (no window: nothing in it
//   loads or runs), where markers stand in for the changed values until the copy is serialised.
// The pass gives up on anything it cannot map with certainty (a comment holding "-->", an
// attribute name the text cannot show, ...); the copy then gives the text.
//
// With realPictures set, each picture's src is the address of the picture the page really shows:
// the largest srcset candidate (the <source> elements of a <picture> included), else the address
// a lazy loader keeps in a data- attribute when src holds only a placeholder, else the engine's
// currentSrc, else src as resolved. Pictures set as a CSS background of an element are written as
// an extra <img src="..."> (inside the element, or before it when it cannot hold one). No data:
// address is ever written as a src then.
(function (element, outer, realPictures, method) {
  'use strict';

  var HTML_NS = 'http://www.w3.org/1999/xhtml';
  // Elements whose text the serialiser writes unescaped; the pass steps over it.
  var RAW_TEXT = {
    script: 1, style: 1, xmp: 1, iframe: 1, noembed: 1, noframes: 1, plaintext: 1, noscript: 1
  };
  // Elements that take no content: an extra picture goes before them.
  var NO_CONTENT = {
    area: 1, base: 1, basefont: 1, bgsound: 1, br: 1, col: 1, embed: 1, frame: 1, hr: 1, img: 1,
    input: 1, keygen: 1, link: 1, meta: 1, param: 1, source: 1, track: 1, wbr: 1, script: 1,
    style: 1, xmp: 1, iframe: 1, noembed: 1, noframes: 1, plaintext: 1, noscript: 1, textarea: 1,
    title: 1, template: 1
  };
  var LAZY_ATTRIBUTES = ['data-src', 'data-original', 'data-lazy-src', 'data-srcset', 'data-url'];
  // File names that lazy loaders put in src until the real picture comes.
  var PLACEHOLDER_NAME =
      /(^|[^a-z])(blank|spacer|placeholder|transparent|lazy|lazyload|loading|loader|pixel|1x1|grey|gray|empty|clear|dot)([^a-z]|$)/;

  // A resolved address as the text carries it: a quote or an angle bracket would end the value
  // early or open a tag. "&" stays as it is, since the scanner takes values as they stand.
  function escapeAddress(v) {
    return /["<>]/.test(v)
        ? v.replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
        : v;
  }
  // A value as the serialiser writes it, plus the angle brackets.
  function escapeValue(v) {
    return v.replace(/&/g, '&amp;')
        .replace(/\u00a0/g, '&nbsp;')
        .replace(/"/g, '&quot;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;');
  }
  // Text as the serialiser writes it outside raw text.
  function escapeText(v) {
    return v.replace(/&/g, '&amp;')
        .replace(/\u00a0/g, '&nbsp;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;');
  }

  // ---- Real picture addresses ----

  var resolver = null;
  // Resolved as the engine resolves a link of this page (its base, its encoding).
  function resolve(v) {
    if (!resolver) resolver = document.createElement('a');
    resolver.setAttribute('href', v);
    return resolver.href;
  }
  function isData(v) {
    return /^\s*data:/i.test(v);
  }
  function holdsAddress(v) {
    return typeof v === 'string' && /\S/.test(v) && !isData(v) &&
        !/^\s*(javascript|about):/i.test(v) && !/^\s*#/.test(v);
  }
  function isPlaceholder(v) {
    if (!holdsAddress(v)) return true;
    var name = v.trim().split(/[?#]/)[0];
    name = name.slice(name.lastIndexOf('/') + 1).toLowerCase();
    return PLACEHOLDER_NAME.test(name.replace(/\.[a-z0-9]+$/, ''));
  }
  // The candidates of a srcset, each {url, width, density}, parsed as the engine parses them.
  function parseSrcset(s) {
    var out = [], i = 0, n = s.length;
    while (i < n) {
      while (i < n && /[\s,]/.test(s[i])) ++i;
      if (i >= n) break;
      var start = i;
      while (i < n && !/\s/.test(s[i])) ++i;
      var url = s.slice(start, i), descriptors = [];
      if (/,$/.test(url)) {
        url = url.replace(/,+$/, '');
      } else {
        var token = '', inParens = false;
        for (; i < n; ++i) {
          var c = s[i];
          if (inParens) {
            token += c;
            if (c === ')') inParens = false;
          } else if (c === ',') {
            ++i;
            break;
          } else if (/\s/.test(c)) {
            if (token) descriptors.push(token);
            token = '';
          } else {
            if (c === '(') inParens = true;
            token += c;
          }
        }
        if (token) descriptors.push(token);
      }
      var width = 0, density = 0, m;
      for (var d = 0; d < descriptors.length; ++d) {
        if ((m = /^(\d+)w$/.exec(descriptors[d]))) width = +m[1];
        else if ((m = /^(\d*\.?\d+(?:e[+-]?\d+)?)x$/i.exec(descriptors[d]))) density = +m[1];
      }
      if (url) out.push({url: url, width: width, density: density || (width ? 0 : 1)});
    }
    return out;
  }
  // The largest candidate that is a picture: by width, then density; the first of equals.
  function largest(candidates) {
    var best = null;
    for (var i = 0; i < candidates.length; ++i) {
      var c = candidates[i];
      if (isPlaceholder(c.url)) continue;
      if (!best || c.width > best.width || (c.width === best.width && c.density > best.density)) {
        best = c;
      }
    }
    return best;
  }
  function isHtml(el, name) {
    return el.localName === name && el.namespaceURI === HTML_NS;
  }
  // The address a picture really shows, absolute; null when it has none but a data: address.
  function realPictureSrc(img) {
    var candidates = [];
    var parent = img.parentElement;
    if (parent && isHtml(parent, 'picture')) {
      for (var s = parent.firstElementChild; s; s = s.nextElementSibling) {
        if (isHtml(s, 'source') && s.hasAttribute('srcset')) {
          candidates = candidates.concat(parseSrcset(s.getAttribute('srcset')));
        }
      }
    }
    if (img.hasAttribute('srcset')) {
      candidates = candidates.concat(parseSrcset(img.getAttribute('srcset')));
    }
    var best = largest(candidates);
    if (best) return resolve(best.url.trim());

    var src = img.getAttribute('src');
    if (src === null || isPlaceholder(src)) {
      for (var i = 0; i < LAZY_ATTRIBUTES.length; ++i) {
        var v = img.getAttribute(LAZY_ATTRIBUTES[i]);
        if (v === null) continue;
        if (LAZY_ATTRIBUTES[i] === 'data-srcset') {
          var b = largest(parseSrcset(v));
          if (b) return resolve(b.url.trim());
        } else if (holdsAddress(v)) {
          return resolve(v.trim());
        }
      }
    }
    var current = img.currentSrc;
    if (typeof current === 'string' && current && !isData(current)) return current;
    var resolved = img.src;
    if (typeof resolved === 'string' && resolved && !isData(resolved)) return resolved;
    return null;
  }
  // The elements that may show a CSS background picture: those named by a style rule that holds
  // a url(), an image-set() or a variable, and those whose own style attribute holds one. Null
  // when that cannot be told (a style sheet of another site): then every element may. Asking the
  // engine for the style of every element of a big area costs more than the rest of the pass.
  var backgrounds;
  var MAY_SHOW_PICTURE = /url\(|image-set\(|var\(/i;
  function backgroundCandidates() {
    var selectors = [];
    function walk(rules) {
      for (var i = 0; i < rules.length; ++i) {
        var r = rules[i];
        if (r.styleSheet) {
          walk(r.styleSheet.cssRules);  // @import
        } else if (r.selectorText !== undefined && r.style) {
          if (MAY_SHOW_PICTURE.test(r.style.cssText)) selectors.push(r.selectorText);
          // Nested rules hang on their parent's selector: the parent's elements and everything
          // below them may then show one.
          if (r.cssRules && r.cssRules.length) selectors.push(r.selectorText, r.selectorText + ' *');
        } else if (r.keyText !== undefined && r.style) {
          // A keyframe's picture shows on whatever runs the animation.
          if (MAY_SHOW_PICTURE.test(r.style.cssText)) throw new Error('animated picture');
        } else if (r.cssRules) {
          walk(r.cssRules);  // @media, @supports, @layer, @keyframes, ...
        }
      }
    }
    try {
      var sheets = Array.prototype.slice.call(document.styleSheets)
                       .concat(Array.prototype.slice.call(document.adoptedStyleSheets || []));
      for (var s = 0; s < sheets.length; ++s) walk(sheets[s].cssRules);
    } catch (e) {
      return null;
    }
    var found = new Set();
    function add(list) {
      for (var k = 0; k < list.length; ++k) found.add(list[k]);
    }
    add(document.querySelectorAll('[style*="url(" i],[style*="image-set(" i],[style*="var(" i]'));
    for (var j = 0; j < selectors.length; ++j) {
      try {
        add(document.querySelectorAll(selectors[j].replace(/::?(before|after)\b/g, '')));
      } catch (e) {
        return null;  // a selector the engine reads in a sheet but not in a query
      }
    }
    return found;
  }
  // The addresses of the pictures set as the element's CSS background, absolute, without data:.
  function backgroundPictures(el) {
    if (backgrounds === undefined) backgrounds = backgroundCandidates();
    if (backgrounds !== null && !backgrounds.has(el)) return [];
    var style = getComputedStyle(el);
    var value = style && style.backgroundImage;
    if (!value || value === 'none' || value.indexOf('url(') < 0) return [];
    var out = [], re = /url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^)]*))\s*\)/g, m;
    while ((m = re.exec(value))) {
      var url = (m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3])
                    .replace(/\\(.)/g, '$1')
                    .trim();
      if (holdsAddress(url)) out.push(resolve(url));
    }
    return out;
  }
  function pictureTags(urls) {
    var text = '';
    for (var i = 0; i < urls.length; ++i) text += '<img src="' + escapeAddress(urls[i]) + '">';
    return text;
  }

  // ---- Plain addresses ----

  // Most addresses of a page have one of two plain shapes, "/path" and "path", which resolve by
  // putting the page's root or directory in front. Asking the engine for each one costs more than
  // the rest of a big pass, so an address of such a shape, with nothing in it that resolving would
  // rewrite (no dot segment, blank, quote, "#", backslash, non-ASCII or "&"), on an element that
  // resolves its src or href the usual way, is resolved here. The first few are checked against
  // the engine, and one that differs stops it for the rest.
  var PLAIN = /^[A-Za-z0-9\-._~!$()*+,;=:@\/%?]+$/;
  var DOT_SEGMENT = /(^|\/)\.\.?(\/|\?|$)|%2e/i;
  var SRC_URL = {
    img: 1, script: 1, iframe: 1, frame: 1, embed: 1, source: 1, track: 1, input: 1, audio: 1,
    video: 1
  };
  var HREF_URL = {a: 1, area: 1, link: 1};
  var plainChecks = 16;
  var rootPrefix = null, directoryPrefix = null;
  function preparePlainAddresses() {
    var root = resolve('/x'), directory = resolve('x');
    if (/^https?:\/\/[^\/?#]+\/x$/.test(root) && /^https?:\/\/[^?#]*\/x$/.test(directory)) {
      rootPrefix = root.slice(0, -1);
      directoryPrefix = directory.slice(0, -1);
    }
  }
  // The resolved form of a value as the text holds it, or null when it is not plain.
  function plainAddress(value) {
    if (!PLAIN.test(value) || DOT_SEGMENT.test(value)) return null;
    var first = value.charCodeAt(0);
    if (first === 47) {  // "/"
      return value.charCodeAt(1) === 47 ? null : rootPrefix + value.slice(1);
    }
    if (first === 63 || value.indexOf(':') >= 0) return null;  // "?" alone; a scheme
    return directoryPrefix + value;
  }
  // The src or href as resolved; tagElement() gives the element when the engine must be asked.
  function resolvedAttribute(isSrc, local, value) {
    if (rootPrefix !== null && (isSrc ? SRC_URL : HREF_URL)[local] === 1 &&
        (tag === null || tag.namespaceURI === HTML_NS)) {
      var plain = plainAddress(value);
      if (plain !== null) {
        if (plainChecks <= 0) return plain;
        --plainChecks;
        // Such an element resolves its address against the document's base, as a link does.
        var engine = resolve(value);
        if (engine !== plain) rootPrefix = null;
        return engine;
      }
    }
    var el = tagElement();
    if (el === null) return undefined;
    return isSrc ? el.src : el.href;
  }

  // ---- The text written, as UTF-8 bytes ----

  // The pieces of the text become bytes a few thousand at a time. Kept as strings to the end, the
  // hundreds of thousands of pieces of a big area would live through every collection the engine
  // makes meanwhile; on a page just loaded, whose heap is still small, those collections cost
  // more than the rest of the pass.
  var PIECES_PER_FLUSH = 4096;
  var encoder = new TextEncoder();
  var bytes = null, written = 0, pieces = [];
  function reserve(more) {
    if (bytes !== null && bytes.length - written >= more) return;
    var bigger = new Uint8Array(Math.max(written + more, bytes ? bytes.length * 2 : 0, 65536));
    if (bytes !== null) bigger.set(bytes.subarray(0, written));
    bytes = bigger;
  }
  function flush() {
    if (pieces.length === 0) return;
    var text = pieces.length === 1 ? pieces[0] : pieces.join('');
    pieces = [];
    reserve(text.length);
    for (;;) {
      var r = encoder.encodeInto(text, bytes.subarray(written));
      written += r.written;
      if (r.read === text.length) return;
      text = text.slice(r.read);
      reserve(3 * text.length);
    }
  }
  function put(text) {
    pieces.push(text);
    if (pieces.length >= PIECES_PER_FLUSH) flush();
  }
  // Where the text stands, and going back there (a pass that gave up).
  function mark() {
    flush();
    return written;
  }
  function rewind(at) {
    pieces = [];
    written = at;
  }

  // ---- One pass over the live element's serialisation ----

  var prepared = false;
  // The start tag being read: its place in tree order and its name as the text writes it. Its
  // element is looked up only when needed (the engine makes an object for every element handed
  // out, which on a big area costs more than reading its tag), and must then bear the same name.
  var passRoot = null, passAll = null, tagIndex = 0, tagName = '', tag = null, tagLooked = false;
  function sameName(name, local) {
    return name === local || (name.length > local.length && name.endsWith(':' + local));
  }
  function tagElement() {
    if (!tagLooked) {
      tagLooked = true;
      var e = outer ? (tagIndex === 0 ? passRoot : passAll[tagIndex - 1]) : passAll[tagIndex];
      tag = e && sameName(tagName, e.localName) ? e : null;
    }
    return tag;
  }
  // Tags whose handling needs their element: raw text and templates are such only in HTML, and
  // below the roots of foreign content (whose elements may bear HTML names) every element counts.
  var NEEDS_ELEMENT = {
    script: 1, style: 1, xmp: 1, iframe: 1, noembed: 1, noframes: 1, plaintext: 1, noscript: 1,
    template: 1, svg: 1, math: 1
  };
  var HTML_NAME = /^[a-z][a-z0-9-]*$/;

  // Writes the text of one element; false, with nothing written, where it cannot map the text.
  function onePass(root) {
    // Once for all the elements of a call: a found area hands over thousands, and a check that
    // failed on one of them holds for the rest.
    if (!prepared) {
      prepared = true;
      preparePlainAddresses();
    }
    var s = outer ? root.outerHTML : root.innerHTML;
    passRoot = root;
    passAll = root.getElementsByTagName('*');
    // The text shows one start tag per element, unless a comment holds "-->" (only a script can
    // make one) and the rest of it reads as markup: the numbers must agree.
    var count = passAll.length + (outer ? 1 : 0);
    var index = 0, every = realPictures;
    var start = mark(), from = 0, p = 0;
    reserve(s.length + (s.length >> 4) + 16);
    function edit(at, end, text) {
      put(s.slice(from, at));
      put(text);
      from = end;
    }
    function escapeAngles(at, end) {
      edit(at, end, s.slice(at, end).replace(/</g, '&lt;').replace(/>/g, '&gt;'));
    }
    function giveUp() {
      rewind(start);
      return false;
    }
    // The next "<" from p on: text holds none unescaped, so outside raw text it starts a tag.
    var nextLt = -1;

    for (;;) {
      if (nextLt < p) nextLt = s.indexOf('<', p);
      var lt = nextLt;
      if (lt < 0) break;
      var next = s.charCodeAt(lt + 1);
      if (next === 47) {  // "</": an end tag
        p = lt + 2;
        continue;
      }
      if (next === 33) {  // "<!": a comment
        if (s.substr(lt, 4) !== '<!--') return giveUp();
        var close = s.indexOf('-->', lt + 4);
        if (close < 0) return giveUp();
        p = close + 3;
        continue;
      }
      if (next === 63) {  // "<?": a processing instruction
        var pi = s.indexOf('>', lt);
        if (pi < 0) return giveUp();
        p = pi + 1;
        continue;
      }

      // A start tag: the next element in tree order.
      if (index >= count) return giveUp();
      var q = lt + 1;
      while (q < s.length) {
        var ch = s.charCodeAt(q);
        if (ch === 32 || ch === 62) break;
        ++q;
      }
      var name = s.slice(lt + 1, q);
      tagIndex = index++;
      tagName = name;
      tag = null;
      tagLooked = false;
      if (!every && (NEEDS_ELEMENT[name] === 1 || !HTML_NAME.test(name))) {
        every = name === 'svg' || name === 'math' || !HTML_NAME.test(name);
        if (tagElement() === null) return giveUp();
      }
      var el = every ? tagElement() : tag;
      if (every && el === null) return giveUp();
      var local = el !== null ? el.localName : name;
      var html = el !== null && (realPictures || RAW_TEXT[local] === 1 || local === 'template') &&
          el.namespaceURI === HTML_NS;
      var real = realPictures && html && local === 'img' ? realPictureSrc(el) : undefined;
      var sawSrc = false;
      var pictures = realPictures ? backgroundPictures(el) : [];
      var picturesInside = !(html && NO_CONTENT[local]);
      // Edits go in the order of the text: one before the tag comes first.
      if (pictures.length && !picturesInside) edit(lt, lt, pictureTags(pictures));

      // Values hold no '"' (the engine writes &quot;) but may hold "<" and ">": the first ">"
      // after the last value is the tag's end. An attribute name may hold "<", never ">".
      var nextGt = s.indexOf('>', q);
      if (nextGt < 0) return giveUp();
      p = q;
      while (p !== nextGt) {
        if (s.charCodeAt(p) !== 32) return giveUp();
        var eq = s.indexOf('="', p + 1);
        if (eq < 0 || eq > nextGt) return giveUp();
        var valueEnd = s.indexOf('"', eq + 2);
        if (valueEnd < 0) return giveUp();
        var angles = false;
        if (nextGt < valueEnd) {
          angles = true;
          nextGt = s.indexOf('>', valueEnd);
          if (nextGt < 0) return giveUp();
        }
        if (nextLt >= 0 && nextLt < valueEnd) {
          if (nextLt < eq) nextLt = s.indexOf('<', eq);
          if (nextLt >= 0 && nextLt < valueEnd) {
            angles = true;
            nextLt = s.indexOf('<', valueEnd);
          }
        }
        var nameLength = eq - p - 1;
        var isSrc = nameLength === 3 && s.startsWith('src', p + 1);
        var isHref = !isSrc && nameLength === 4 && s.startsWith('href', p + 1);
        if (isSrc && real !== undefined) {
          sawSrc = true;
          if (real === null) {
            edit(p, valueEnd + 1, '');
          } else {
            edit(eq + 2, valueEnd, escapeAddress(real));
          }
        } else if (isSrc || isHref) {
          var resolved = resolvedAttribute(isSrc, local, s.slice(eq + 2, valueEnd));
          if (tagLooked && tag === null) return giveUp();
          if (typeof resolved !== 'string' || resolved === '') {
            if (angles) escapeAngles(eq + 2, valueEnd);
          } else if (realPictures && isSrc && isData(resolved)) {
            edit(p, valueEnd + 1, '');
          } else {
            edit(eq + 2, valueEnd, escapeAddress(resolved));
          }
        } else if (angles) {
          escapeAngles(eq + 2, valueEnd);
        }
        p = valueEnd + 1;
      }
      // p is at the tag's ">".
      if (real && !sawSrc) edit(p, p, ' src="' + escapeAddress(real) + '"');
      if (pictures.length && picturesInside) edit(p + 1, p + 1, pictureTags(pictures));
      ++p;

      if (html && RAW_TEXT[local]) {
        // The text runs unescaped up to the element's end tag.
        var end = s.indexOf('</' + name, p);
        if (end < 0) return giveUp();
        // A page that runs scripts keeps the text of a <noscript> as it stands; the copy, in a
        // document that runs none, has it escaped like any text.
        if (local === 'noscript' && end > p) edit(p, end, escapeText(s.slice(p, end)));
        p = end;
      } else if (html && local === 'template') {
        // The template's content is written, but its elements are not in the tree: nothing in it
        // is resolved, as in the copy.
        var depth = 1, t = p;
        while (depth > 0) {
          var closeAt = s.indexOf('</template>', t), openAt = s.indexOf('<template', t);
          if (closeAt < 0) return giveUp();
          if (openAt >= 0 && openAt < closeAt) {
            ++depth;
            t = openAt + 9;
          } else {
            --depth;
            t = closeAt + 11;
          }
        }
        p = t - 11;
      }
    }
    if (index !== count) return giveUp();
    put(s.slice(from));
    return true;
  }

  // ---- From a copy ----

  function fromCopy(e) {
    var copyDocument = document.implementation.createHTMLDocument('');
    var c = copyDocument.importNode(e, true);
    var values = [], tag = 'vantrel' + Math.random().toString(36).slice(2) + '_';
    function marker(text) {
      values.push(text);
      return tag + (values.length - 1) + '_';
    }
    function fix(o, k) {
      var real = realPictures && isHtml(o, 'img') ? realPictureSrc(o) : undefined;
      ['src', 'href'].forEach(function (a) {
        if (a === 'src' && real !== undefined) {
          if (real === null) {
            k.removeAttribute('src');
          } else {
            k.setAttribute('src', marker(escapeAddress(real)));
          }
          return;
        }
        if (o.hasAttribute && o.hasAttribute(a)) {
          var v = o[a];
          if (typeof v === 'string' && v !== '') {
            if (realPictures && a === 'src' && isData(v)) {
              k.removeAttribute('src');
            } else {
              k.setAttribute(a, marker(escapeAddress(v)));
            }
          }
        }
      });
    }
    var before = '';
    var selector = realPictures ? '*' : '[src],[href]';
    var originals = [e], copies = [c];
    if (e.querySelectorAll) {
      originals = originals.concat(Array.prototype.slice.call(e.querySelectorAll(selector)));
      copies = copies.concat(Array.prototype.slice.call(c.querySelectorAll(selector)));
    }
    var backgrounds = [];
    for (var i = 0; i < originals.length && i < copies.length; ++i) {
      fix(originals[i], copies[i]);
      if (realPictures && (outer || i > 0)) {
        var pictures = backgroundPictures(originals[i]);
        if (pictures.length) backgrounds.push([copies[i], pictures]);
      }
    }
    backgrounds.forEach(function (entry) {
      var k = entry[0];
      var html = k.namespaceURI === HTML_NS;
      entry[1].forEach(function (url, n) {
        var img = copyDocument.createElement('img');
        img.setAttribute('src', marker(escapeAddress(url)));
        if (html && NO_CONTENT[k.localName]) {
          if (k === c) {
            before += '<img src="' + escapeAddress(url) + '">';
          } else {
            k.parentNode.insertBefore(img, k);
          }
        } else {
          k.insertBefore(img, k.childNodes[n] || null);
        }
      });
    });
    var attributes = copyDocument.evaluate(
        'descendant-or-self::*/@*[contains(.,"<") or contains(.,">")]', c, null,
        XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    for (var j = 0; j < attributes.snapshotLength; ++j) {
      var node = attributes.snapshotItem(j);
      node.value = marker(escapeValue(node.value));
    }
    var h = outer ? c.outerHTML : c.innerHTML;
    if (values.length) {
      h = h.replace(new RegExp(tag + '([0-9]+)_', 'g'), function (m, n) {
        return values[+n];
      });
    }
    return before + h;
  }

  // An array of elements gives their texts one after another, a line break between two: one call
  // and one conversion for the many pictures of a found area.
  var elements = Array.isArray(element) ? element : [element];
  var any = false;
  for (var i = 0; i < elements.length; ++i) {
    if (!(elements[i] instanceof Element)) continue;
    var before = mark();
    if (any) put('\n');
    if (method !== 'copy' && onePass(elements[i])) {
      any = true;
      continue;
    }
    rewind(before);
    if (method === 'one-pass-only') continue;
    if (any) put('\n');
    put(fromCopy(elements[i]));
    any = true;
  }
  flush();
  return bytes === null ? new Uint8Array(0) : bytes.slice(0, written);
})
