// Parses every file of a folder with Microsoft's jsonc-parser under the options VS Code uses for
// its settings (comments and trailing commas allowed, an empty text allowed) and prints one JSON
// line per file, in name order: {"name", "ok", "value"} ("value" left out when the text holds
// none) or {"name", "ok": false, "errors"}; a parser that throws counts as refusing.
'use strict';

const fs = require('fs');
const path = require('path');
const jsonc = require('jsonc-parser');

const folder = process.argv[2];
if (!folder) {
  process.stderr.write('usage: node parse.js FOLDER\n');
  process.exit(2);
}

for (const name of fs.readdirSync(folder).sort()) {
  const text = fs.readFileSync(path.join(folder, name), 'utf8');
  const errors = [];
  let value;
  try {
    value = jsonc.parse(text, errors, {
      disallowComments: false,
      allowTrailingComma: true,
      allowEmptyContent: true,
    });
  } catch (e) {
    // Deep nesting exhausts the parser's stack: count it as a refusal.
    errors.push({ error: e.name, offset: 0 });
  }
  const line = errors.length === 0
    ? { name, ok: true, value }
    : {
        name,
        ok: false,
        errors: errors.map((e) => `${typeof e.error === 'number' ? jsonc.printParseErrorCode(e.error) : e.error}@${e.offset}`),
      };
  process.stdout.write(JSON.stringify(line) + '\n');
}
