// Completion of the script API (docs/quillframe.d.ts, turned into
// qfjs-api by the build): the globals anywhere, and after a dot the members
// of the class the expression before it gives, followed through members
// and calls (SourcePicture.GetLayer(0).Bitmap.) and through variables
// assigned such an expression or typed with JSDoc (@param {Bitmap} b,
// /** @type {Layer} */).
import { syntaxTree } from "@codemirror/language";
import api from "qfjs-api";

const globals = new Map(api.globals.map((entry) => [entry.name, entry]));
const MAX_DEPTH = 4;
const IDENTIFIER = /[A-Za-z_$][\w$]*$/;

function info(entry) {
    return () => {
        const box = document.createElement("div");
        box.className = "api-info";
        const signature = document.createElement("pre");
        signature.textContent = entry.detail + (entry.readonly && entry.kind === "property" ? "   (read-only)" : "");
        box.appendChild(signature);
        if (entry.doc) {
            const doc = document.createElement("p");
            doc.textContent = entry.doc;
            box.appendChild(doc);
        }
        return box;
    };
}

function option(entry) {
    const overloads = entry.detail.split("\n").length;
    return {
        label: entry.name,
        type: entry.kind === "variable" ? "variable" : entry.kind,
        detail: entry.type ? entry.type : overloads > 1 ? `${overloads} forms` : undefined,
        info: info(entry),
        boost: 1,
    };
}

const globalOptions = api.globals.map(option);
const memberOptions = new Map(Object.entries(api.types).map(([name, members]) => [name, members.map(option)]));

// The index of the bracket that opens the one closing at `end`, or -1.
function openingBracket(text, end) {
    const close = text[end];
    const open = close === ")" ? "(" : "[";
    let depth = 0;
    for (let i = end; i >= 0; i--) {
        if (text[i] === close) depth++;
        else if (text[i] === open && --depth === 0) return i;
    }
    return -1;
}

// The member chain that ends `text`: "a.b(1).c" gives [a, b(), c].
export function trailingChain(text) {
    const segments = [];
    let end = text.length;
    for (;;) {
        while (end > 0 && /\s/.test(text[end - 1])) end--;
        let call = false;
        while (end > 0 && (text[end - 1] === ")" || text[end - 1] === "]")) {
            const open = openingBracket(text, end - 1);
            if (open < 0) return [];
            if (text[end - 1] === ")") call = true;
            else return []; // an element of an array: not followed
            end = open;
            while (end > 0 && /\s/.test(text[end - 1])) end--;
        }
        const match = IDENTIFIER.exec(text.slice(Math.max(0, end - 200), end));
        if (!match) return [];
        segments.unshift({ name: match[0], call });
        end -= match[0].length;
        while (end > 0 && /\s/.test(text[end - 1])) end--;
        if (end > 0 && text[end - 1] === ".") {
            end--;
            continue;
        }
        return segments;
    }
}

function escapeName(name) {
    return name.replace(/\$/g, "\\$");
}

// The class a variable of the script holds, from its JSDoc type or the
// expression last assigned to it.
function variableType(name, doc, depth) {
    const word = escapeName(name);
    const typed = new RegExp(`@(?:param|type)\\s*\\{\\s*([A-Za-z_$][\\w$]*)[^}]*\\}\\s*(?:\\*/\\s*(?:var|let|const)\\s+)?${word}\\b`);
    const jsdoc = typed.exec(doc);
    if (jsdoc && api.types[jsdoc[1]]) return jsdoc[1];
    const assigned = new RegExp(`(?:^|[^\\w$.])${word}\\s*=(?!=)\\s*([^;\\n]+)`, "g");
    let last = null;
    for (let m = assigned.exec(doc); m; m = assigned.exec(doc)) last = m[1];
    return last === null ? "" : chainType(trailingChain(last.trim()), doc, depth + 1);
}

export function chainType(chain, doc, depth = 0) {
    if (chain.length === 0 || depth > MAX_DEPTH) return "";
    const [first, ...rest] = chain;
    const global = globals.get(first.name);
    let type = "";
    if (global) {
        if (global.kind === "function" && !first.call) return "";
        type = global.type;
    } else if (!first.call) {
        type = variableType(first.name, doc, depth);
    }
    for (const segment of rest) {
        if (!type) return "";
        const member = (api.types[type] || []).find((m) => m.name === segment.name);
        if (!member || (member.kind === "method" && !segment.call)) return "";
        type = member.type;
    }
    return type;
}

const NO_COMPLETION_IN = new Set(["String", "TemplateString", "LineComment", "BlockComment", "RegExp"]);

export function apiCompletions(context) {
    const node = syntaxTree(context.state).resolveInner(context.pos, -1);
    if (NO_COMPLETION_IN.has(node.name)) return null;
    const before = context.state.sliceDoc(Math.max(0, context.pos - 4000), context.pos);
    const word = /[\w$]*$/.exec(before)[0];
    const from = context.pos - word.length;
    const rest = before.slice(0, before.length - word.length);
    const dot = /\.\s*$/.exec(rest);
    if (dot) {
        const doc = context.state.doc.toString();
        const type = chainType(trailingChain(rest.slice(0, dot.index)), doc);
        const options = memberOptions.get(type);
        return options ? { from, options, validFor: /^[\w$]*$/ } : null;
    }
    if (!word && !context.explicit) return null;
    return { from, options: globalOptions, validFor: /^[\w$]*$/ };
}
