// The request words of the page (host/serve/page/protocol.js) are the
// words of the server's table of requests (host/serve/protocol.cpp): a word
// added on one side only is a request the other cannot make or read.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = process.env.PELKAD_ROOT || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
let failures = 0;
const check = (cond, what, expected, got) => {
  if (!cond) {
    failures += 1;
    console.log(`page_words.test.mjs: ${what}: expected ${expected}, got ${got}`);
  }
};

// The server's table: `const Entry table[] = { {"word", read...}, ... };`.
const cpp = fs.readFileSync(path.join(root, 'host/serve/protocol.cpp'), 'utf8');
const table = /const Entry table\[\] = \{([\s\S]*?)\n\};/.exec(cpp);
check(table !== null, 'the table of request words in protocol.cpp', 'const Entry table[] = {...};', 'none found');
const server = table ? [...table[1].matchAll(/\{\s*"([a-z_]+)"\s*,/g)].map((m) => m[1]) : [];
check(server.length > 0, 'request words in protocol.cpp\'s table', 'at least one', 'none');

// The page's module, loaded as the browser loads it (an ES module, no DOM).
const src = fs.readFileSync(path.join(root, 'host/serve/page/protocol.js'), 'utf8');
const { request } = await import(`data:text/javascript;charset=utf-8,${encodeURIComponent(src)}`);
const page = Object.entries(request);
for (const [key, word] of page) check(key === word, `page word ${key}`, JSON.stringify(key), JSON.stringify(word));

const sorted = (xs) => [...xs].sort().join(' ');
check(sorted(server) === sorted(page.map(([, w]) => w)), 'the page\'s request words against the server\'s table', sorted(server),
  sorted(page.map(([, w]) => w)));
for (const w of server) check(server.indexOf(w) === server.lastIndexOf(w), `word ${w} in the server's table`, 'once', 'twice');

console.log(`page_words.test.mjs: ${server.length} server words, ${page.length} page words, ${failures} failures`);
process.exit(failures ? 1 : 0);
