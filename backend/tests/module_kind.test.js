// The backend's JavaScript is ES modules by its own package.json files, not by Node's guess: a copy of the
// checkout under a folder whose package.json says "commonjs" (what an enclosing project may well have)
// still loads every module, answers a function call and parses every suite.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { tempDir } from '../local/src/testing.js';

const backend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outer = tempDir('vorla-commonjs-');
after(() => fs.rmSync(outer, { recursive: true, force: true }));

const jsFiles = (dir) => fs.readdirSync(dir, { recursive: true })
  .filter((f) => f.endsWith('.js') && !f.split(path.sep).includes('node_modules'))
  .map((f) => path.join(dir, f));

test('module kind: every backend module loads and a function answers under a commonjs package.json', () => {
  fs.writeFileSync(path.join(outer, 'package.json'), JSON.stringify({ name: 'enclosing', type: 'commonjs' }));
  const copy = path.join(outer, 'backend');
  fs.cpSync(backend, copy, { recursive: true, filter: (src) => path.basename(src) !== 'node_modules' });
  fs.symlinkSync(path.join(backend, 'local', 'node_modules'), path.join(copy, 'local', 'node_modules'), 'dir');

  const files = jsFiles(copy);
  // Suites and programs are parsed, the rest imported.
  const program = (f) => f.endsWith('.test.js') || f.endsWith(path.join('postgres', 'run.js'));
  const modules = files.filter((f) => !program(f));
  const suites = files.filter(program);
  assert.ok(modules.some((f) => f.endsWith(path.join('vorla-booking-admin', 'handler.js'))));

  for (const suite of suites) {
    const checked = spawnSync(process.execPath, ['--check', suite], { encoding: 'utf8' });
    assert.equal(checked.status, 0, `${path.relative(copy, suite)}: ${checked.stderr}`);
  }

  // Imports each module, then calls a function of the copy through the copy's local server.
  const script = `
    for (const file of ${JSON.stringify(modules.map((f) => pathToFileURL(f).href))}) await import(file);
    const { startTestServer } = await import(${JSON.stringify(pathToFileURL(path.join(copy, 'local', 'src', 'testing.js')).href)});
    const server = await startTestServer({ quiet: true, functionsDir: ${JSON.stringify(path.join(copy, 'supabase', 'functions'))} });
    try {
      const res = await fetch(server.url + '/functions/v1/vorla-booking-admin', {
        method: 'POST', headers: { apikey: server.anonKey, 'content-type': 'application/json' }, body: '{}' });
      console.log(JSON.stringify({ status: res.status, body: await res.text() }));
    } finally {
      await server.stop();
    }`;
  const run = spawnSync(process.execPath, ['--input-type=module', '-e', script], { cwd: outer, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const answer = JSON.parse(run.stdout.trim().split('\n').pop());
  assert.ok(answer.status < 500, JSON.stringify(answer));
});
