// Runs the picker script against a hand-made minimal DOM and checks one scenario.
// Usage: node picker_script_harness.js <picker script file> <scenario>
// Prints "ok" and exits 0 when the scenario holds; prints the failure and exits 1 otherwise.
"use strict";

const fs = require("fs");
const vm = require("vm");

const OUTLINE = "#F36 solid 2px";

function makeElement(tag, border) {
    const el = {
        tagName: tag.toUpperCase(),
        id: "",
        innerHTML: "",
        style: {border: border || "", display: ""},
        children: [],
        appendChild(child) {
            this.children.push(child);
            return child;
        },
    };
    return el;
}

function makePage() {
    const root = makeElement("html");
    root.scrollTop = 0;
    root.scrollLeft = 0;
    const document = {
        documentElement: root,
        onmousemove: null,
        onclick: null,
        createElement: (tag) => makeElement(tag),
        getElementById(id) {
            const walk = (el) => {
                for (const child of el.children) {
                    if (child.id === id) return child;
                    const found = walk(child);
                    if (found) return found;
                }
                return null;
            };
            return walk(root);
        },
    };
    const context = {document};
    context.window = context;  // as in a browser, window is the global object
    vm.createContext(context);
    const page = {
        context,
        document,
        root,
        install(script) {
            vm.runInContext(script, context);
        },
        // Delivers a mouse move the old way (window.event) unless `asArgument` is set, in which
        // case the handler gets the event as its argument with a target instead of srcElement.
        move(el, x, y, asArgument) {
            if (!document.onmousemove) return;
            if (asArgument) {
                context.event = undefined;
                document.onmousemove.call(document, {x, y, target: el});
            } else {
                context.event = {x, y, srcElement: el};
                document.onmousemove.call(document, undefined);
                context.event = undefined;
            }
        },
        click(el) {
            let prevented = false;
            const ev = {target: el, preventDefault: () => (prevented = true)};
            context.event = {srcElement: el, returnValue: true};
            const result = document.onclick.call(document, ev);
            const cancelled = prevented || result === false || context.event.returnValue === false;
            context.event = undefined;
            return {cancelled};
        },
        points() {
            return root.children.filter((c) => c.id === "xxyy");
        },
    };
    return page;
}

function expectEqual(actual, expected, what) {
    if (actual !== expected) {
        throw new Error(what + ": expected " + JSON.stringify(expected) + ", got " +
                        JSON.stringify(actual));
    }
}

const scenarios = {
    // The hidden "xxoo" div goes last into the document element, and the page's own document
    // handlers are replaced.
    install(script) {
        const page = makePage();
        const pageOwnClick = () => "page";
        page.document.onclick = pageOwnClick;
        page.document.onmousemove = pageOwnClick;
        page.root.appendChild(makeElement("body"));
        page.install(script);
        const last = page.root.children[page.root.children.length - 1];
        expectEqual(last.id, "xxoo", "last child");
        expectEqual(last.tagName, "DIV", "tag");
        expectEqual(last.style.display, "none", "display");
        expectEqual(last.innerHTML, "", "content");
        expectEqual(page.document.onclick !== pageOwnClick, true, "click handler replaced");
        expectEqual(page.document.onmousemove !== pageOwnClick, true, "move handler replaced");
        expectEqual(page.points().length, 0, "no point before a click");
    },

    // A click before any move gives "undefined" for x and y; the scroll offsets are those of the
    // moment of the click; the click is not cancelled.
    click_before_move(script) {
        const page = makePage();
        page.install(script);
        page.root.scrollTop = 340;
        page.root.scrollLeft = 12;
        const result = page.click(page.root);
        const points = page.points();
        expectEqual(points.length, 1, "points");
        expectEqual(points[0].innerHTML, "undefined,undefined,340,12", "point");
        expectEqual(points[0].style.display, "none", "display");
        expectEqual(page.root.children[page.root.children.length - 1], points[0], "last child");
        expectEqual(result.cancelled, false, "click cancelled");
    },

    // x and y are recorded only when both differ from the recorded ones.
    record_rule(script) {
        const page = makePage();
        const a = makeElement("div");
        page.install(script);
        page.move(a, 10, 20);   // first move always records
        page.move(a, 40, 20);   // only x changes
        page.move(a, 10, 60);   // x equals the recorded x
        page.move(a, 41, 20);   // y equals the recorded y
        page.click(a);
        expectEqual(page.points()[0].innerHTML, "10,20,0,0", "point");

        const other = makePage();
        other.install(script);
        other.move(a, 10, 20);
        other.move(a, 11, 21);  // both change
        other.click(a);
        expectEqual(other.points()[0].innerHTML, "11,21,0,0", "point after diagonal move");
    },

    // The outline follows the pointer; the element left behind takes the entered element's former
    // inline border, so an element's own border is lost once the outline has passed over it.
    outline(script) {
        const page = makePage();
        const a = makeElement("div");
        const b = makeElement("div");
        const c = makeElement("div", "1px solid blue");
        page.install(script);
        page.move(a, 1, 1);
        expectEqual(a.style.border, OUTLINE, "a outlined");
        page.move(a, 2, 2);
        expectEqual(a.style.border, OUTLINE, "still outlined on the same element");
        page.move(b, 3, 3);
        expectEqual(a.style.border, "", "a given b's former border");
        expectEqual(b.style.border, OUTLINE, "b outlined");
        page.move(c, 4, 4);
        expectEqual(b.style.border, "1px solid blue", "b given c's former border");
        expectEqual(c.style.border, OUTLINE, "c outlined");
        page.move(a, 5, 5);
        expectEqual(c.style.border, "", "c lost its own border");
    },

    // After a click nothing moves any more; a second click adds a second point with the same x
    // and y and the scroll offsets of that moment, and the first one stays the one found by id.
    frozen(script) {
        const page = makePage();
        const a = makeElement("div");
        const b = makeElement("div");
        page.install(script);
        page.move(a, 7, 8);
        page.click(a);
        page.move(b, 30, 40);
        expectEqual(a.style.border, OUTLINE, "outline stays");
        expectEqual(b.style.border, "", "no new outline");
        page.root.scrollTop = 99;
        page.click(b);
        const points = page.points();
        expectEqual(points.length, 2, "points");
        expectEqual(points[0].innerHTML, "7,8,0,0", "first point");
        expectEqual(points[1].innerHTML, "7,8,99,0", "second point");
        expectEqual(page.document.getElementById("xxyy"), points[0], "first found by id");
    },

    // Installing again re-arms the picker, forgets the outlined element (its outline stays) and
    // keeps the recorded position.
    reinstall(script) {
        const page = makePage();
        const a = makeElement("div");
        const b = makeElement("div");
        const c = makeElement("div");
        page.install(script);
        page.move(a, 5, 6);
        page.click(a);
        page.install(script);
        expectEqual(page.root.children.filter((el) => el.id === "xxoo").length, 2, "xxoo count");
        page.move(b, 5, 9);  // x equals the kept x: not recorded
        expectEqual(a.style.border, OUTLINE, "forgotten element keeps its outline");
        expectEqual(b.style.border, OUTLINE, "tracking again");
        page.move(c, 6, 10);
        expectEqual(b.style.border, "", "new outline moves on");
        expectEqual(a.style.border, OUTLINE, "forgotten element still outlined");
        page.click(c);
        const points = page.points();
        expectEqual(points.length, 2, "points");
        expectEqual(points[1].innerHTML, "6,10,0,0", "new point");
        expectEqual(page.document.getElementById("xxyy").innerHTML, "5,6,0,0", "first wins");

        const kept = makePage();
        kept.install(script);
        kept.move(a, 3, 4);
        kept.install(script);
        kept.move(b, 3, 50);  // only y differs from the kept position
        kept.click(b);
        expectEqual(kept.points()[0].innerHTML, "3,4,0,0", "position kept across installs");
    },

    // Engines that pass the event to the handler and name its element target.
    event_argument(script) {
        const page = makePage();
        const a = makeElement("div");
        page.install(script);
        page.move(a, 12, 34, true);
        expectEqual(a.style.border, OUTLINE, "outlined via target");
        page.click(a);
        expectEqual(page.points()[0].innerHTML, "12,34,0,0", "point");
    },
};

const [scriptFile, name] = process.argv.slice(2);
const scenario = scenarios[name];
if (!scriptFile || !scenario) {
    console.log("usage: picker_script_harness.js <script> <" + Object.keys(scenarios).join("|") +
                ">");
    process.exit(2);
}
try {
    scenario(fs.readFileSync(scriptFile, "utf8"));
    console.log("ok");
} catch (e) {
    console.log(String(e && e.stack ? e.stack : e));
    process.exit(1);
}
