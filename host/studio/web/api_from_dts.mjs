// The script API for the editor's completion, read from the declarations
// (docs/quillframe.d.ts) with TypeScript's parser at build time, so the
// completion can never drift from the declarations:
//   { globals: [Entry], types: { Picture: [Entry], ... } }
//   Entry: { name, kind: "variable" | "constant" | "function" | "property" |
//            "method", detail: the signature(s), doc: the documentation,
//            type: the interface its value is (for completing after a dot),
//            readonly }

// The interface a type names once null, false and undefined are set aside:
// "Bitmap | null" gives Bitmap; anything else gives "".
function valueInterface(ts, typeNode, interfaces) {
    if (!typeNode) return "";
    if (ts.isParenthesizedTypeNode(typeNode)) return valueInterface(ts, typeNode.type, interfaces);
    if (ts.isUnionTypeNode(typeNode)) {
        const named = typeNode.types.map((t) => valueInterface(ts, t, interfaces)).filter((n) => n !== "");
        return named.length === 1 ? named[0] : "";
    }
    if (ts.isTypeReferenceNode(typeNode) && ts.isIdentifier(typeNode.typeName)) {
        const name = typeNode.typeName.text;
        return interfaces.has(name) ? name : "";
    }
    return "";
}

function docOf(ts, node) {
    const parts = [];
    for (const item of ts.getJSDocCommentsAndTags(node)) {
        if (ts.isJSDoc(item) && item.comment) parts.push(ts.getTextOfJSDocComment(item.comment));
    }
    return parts.join("\n").trim();
}

function signatureText(node, source, name) {
    const params = node.parameters.map((p) => p.getText(source)).join(", ");
    const result = node.type ? ": " + node.type.getText(source) : "";
    return `${name}(${params})${result}`;
}

// Overloads of one function or method become one entry listing each
// signature; the documentation of the first one that has any.
function addEntry(list, byName, entry) {
    const known = byName.get(entry.name);
    if (!known) {
        byName.set(entry.name, entry);
        list.push(entry);
        return;
    }
    known.detail += "\n" + entry.detail;
    if (!known.doc) known.doc = entry.doc;
    if (!known.type) known.type = entry.type;
}

export function apiFromDts(ts, text, fileName = "quillframe.d.ts") {
    const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);
    const interfaces = new Set(
        source.statements.filter((s) => ts.isInterfaceDeclaration(s)).map((s) => s.name.text));
    const globals = [];
    const globalNames = new Map();
    const types = {};

    for (const statement of source.statements) {
        if (ts.isVariableStatement(statement)) {
            const constant = (statement.declarationList.flags & ts.NodeFlags.Const) !== 0;
            for (const declaration of statement.declarationList.declarations) {
                const name = declaration.name.getText(source);
                addEntry(globals, globalNames, {
                    name,
                    kind: constant ? "constant" : "variable",
                    detail: `${name}: ${declaration.type ? declaration.type.getText(source) : "any"}`,
                    doc: docOf(ts, declaration),
                    type: valueInterface(ts, declaration.type, interfaces),
                    readonly: constant,
                });
            }
        } else if (ts.isFunctionDeclaration(statement) && statement.name) {
            const name = statement.name.text;
            addEntry(globals, globalNames, {
                name,
                kind: "function",
                detail: signatureText(statement, source, name),
                doc: docOf(ts, statement),
                type: valueInterface(ts, statement.type, interfaces),
                readonly: true,
            });
        } else if (ts.isInterfaceDeclaration(statement)) {
            const members = [];
            const byName = new Map();
            const setters = new Set(
                statement.members.filter((m) => ts.isSetAccessorDeclaration(m)).map((m) => m.name.getText(source)));
            for (const member of statement.members) {
                if (!member.name) continue;
                const name = member.name.getText(source);
                if (ts.isMethodSignature(member)) {
                    addEntry(members, byName, {
                        name,
                        kind: "method",
                        detail: signatureText(member, source, name),
                        doc: docOf(ts, member),
                        type: valueInterface(ts, member.type, interfaces),
                        readonly: true,
                    });
                } else if (ts.isPropertySignature(member) || ts.isGetAccessorDeclaration(member)) {
                    const readonly = ts.isPropertySignature(member)
                        ? (member.modifiers || []).some((m) => m.kind === ts.SyntaxKind.ReadonlyKeyword)
                        : !setters.has(name);
                    addEntry(members, byName, {
                        name,
                        kind: "property",
                        detail: `${name}: ${member.type ? member.type.getText(source) : "any"}`,
                        doc: docOf(ts, member),
                        type: valueInterface(ts, member.type, interfaces),
                        readonly,
                    });
                }
            }
            types[statement.name.text] = members;
        }
    }
    return { globals, types };
}
