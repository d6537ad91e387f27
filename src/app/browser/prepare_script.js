// Run once the page has loaded, while the user looks at it: on a big document, makes the engine
// do now the first full collection after the load, which otherwise falls into the first capture.
//
// After a page of a hundred thousand elements has loaded, the first script that allocates much
// (a capture's serialisation) runs into the engine's first full collection since the load, and
// that one stalls the script for half a second or more on a modest machine; later collections
// are quick. Holding a few megabytes for a moment, then letting them go, brings that collection
// and its aftermath forward into time the user spends looking at the page. Small documents skip
// it: their collections are quick anyway.
//
// Returns the number of elements seen; the work goes on in a timer after the script returns, so
// a capture asked for meanwhile waits at most for the part that runs.
(function (minimumElements, objects) {
  'use strict';
  var elements = document.getElementsByTagName('*').length;
  if (elements < minimumElements) return elements;
  var held = [];
  for (var i = 0; i < objects; ++i) held.push({n: i, t: 'v' + i});
  setTimeout(function () {
    held = null;
    // Short-lived values: the young generation's collections now meet the old one's leftovers.
    var length = 0;
    for (var j = 0; j < objects; ++j) length += ('w' + j).length;
    return length;
  }, 300);
  return elements;
})
