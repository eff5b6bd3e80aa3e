// The code editor: CodeMirror 6 with JavaScript highlighting, completion of
// the script API, the run's error marked at its line, Ctrl-S to save and
// Ctrl-Enter to run now.
import { basicSetup, EditorView } from "codemirror";
import { javascript, javascriptLanguage } from "@codemirror/lang-javascript";
import { lintGutter, setDiagnostics } from "@codemirror/lint";
import { Prec } from "@codemirror/state";
import { keymap } from "@codemirror/view";

import { apiCompletions } from "./completion.js";

export function createEditor(parent, text, { onChange, onSave, onRun }) {
    return new EditorView({
        doc: text,
        parent,
        extensions: [
            basicSetup,
            javascript(),
            javascriptLanguage.data.of({ autocomplete: apiCompletions }),
            lintGutter(),
            Prec.highest(
                keymap.of([
                    { key: "Mod-s", preventDefault: true, run: () => (onSave(), true) },
                    { key: "Mod-Enter", preventDefault: true, run: () => (onRun(), true) },
                ]),
            ),
            EditorView.updateListener.of((update) => {
                if (update.docChanged) onChange();
            }),
        ],
    });
}

// Marks the error of a run: `place` is { line (1-based), column (0-based),
// message } in this script.
export function showError(view, place) {
    const doc = view.state.doc;
    const lineNumber = Math.min(Math.max(place.line, 1), doc.lines);
    const line = doc.line(lineNumber);
    const from = Math.min(line.from + Math.max(place.column, 0), line.to);
    // The word at the column, or to the line's end.
    const word = /^[\w$]+/.exec(doc.sliceString(from, line.to));
    const to = word ? from + word[0].length : line.to;
    view.dispatch(setDiagnostics(view.state, [{ from, to: Math.max(to, from), severity: "error", message: place.message }]));
}

export function clearErrors(view) {
    view.dispatch(setDiagnostics(view.state, []));
}
