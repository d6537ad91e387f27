// Element picker, run in the page shown by the current tab.
//
// While tracking, the element under the pointer gets an outline; a click freezes the outline and
// leaves the pointer position and the page's scroll offsets in a hidden div "xxyy" as
// "x,y,scrollTop,scrollLeft". The capture later reads the first "xxyy" of the page back.
//
// The state lives in page globals so that running the script again in the same page keeps the
// recorded position and the saved border ("var" without a value keeps an existing value) while
// it forgets the outlined element. The script is written for old engines too: no let/const, no
// arrow functions, and the event may come from window.event or from the handler's argument.

var vantrelPickerOutlined = null;
var vantrelPickerX;
var vantrelPickerY;
var vantrelPickerBorder;

(function () {
    var root = document.documentElement;

    var marker = document.createElement("div");
    marker.id = "xxoo";
    marker.style.display = "none";
    root.appendChild(marker);

    var outline = "#F36 solid 2px";

    // Assigned to the document itself, so they replace whatever the page had set there.
    document.onmousemove = function (arg) {
        var ev = window.event || arg;
        if (!ev) return;
        var source = ev.srcElement || ev.target;

        // Both coordinates must change; a move straight across or straight down keeps the
        // position recorded before. undefined differs from any number, so the first move records.
        if (ev.x != vantrelPickerX && ev.y != vantrelPickerY) {
            vantrelPickerX = ev.x;
            vantrelPickerY = ev.y;
        }
        if (!source || !source.style) return;

        // The element left behind takes the entered element's inline border (normally none);
        // on the same element this keeps the outline in place.
        if (vantrelPickerOutlined) {
            vantrelPickerOutlined.style.border = source.style.border;
        }
        vantrelPickerOutlined = source;
        if (vantrelPickerBorder != outline) {
            vantrelPickerBorder = source.style.border;
        }
        source.style.border = outline;
    };

    // The click is left to the page as well: a link still opens.
    document.onclick = function () {
        document.onmousemove = function () {};
        var point = document.createElement("div");
        point.id = "xxyy";
        point.style.display = "none";
        point.innerHTML = vantrelPickerX + "," + vantrelPickerY + "," + root.scrollTop + "," +
            root.scrollLeft;
        root.appendChild(point);
    };
})();
