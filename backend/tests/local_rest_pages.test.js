import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startFixtureServer, api, signUp } from './local_fixture.js';
import { openDatabase, tempDir } from '../local/src/testing.js';
import { analyzeChangedTables } from '../local/src/db.js';

const BUSINESS = 'cccccccc-0000-4000-8000-000000000003';
// Names holding each character a logic tree reserves, a quote and a backslash.
const NAMES = ['a,b', 'x)y', 'p(q', 'dot.ted', 'co:lon', 'q"uote', 'back\\slash', 'plain'];
let server;
let call;
let token;

before(async () => {
  // A bound as small as a hosted project's owner could set, so a handful of rows passes it.
  server = await startFixtureServer({ maxRows: 3 });
  call = api(server);
  token = (await signUp(call, 'pages@c.test')).access_token;
  assert.equal((await call('POST', '/rest/v1/rpc/join_business', { token, body: { p_business_id: BUSINESS } })).status, 200);
  const rows = NAMES.map((name, i) => ({ name, qty: i + 1 }));
  assert.equal((await call('POST', '/rest/v1/items', { token, body: rows })).status, 201);
});
after(async () => {
  await server?.stop();
});

const read = async (query, headers = {}) => {
  const r = await call('GET', `/rest/v1/items?${query}`, { token, headers });
  return { status: r.status, range: r.headers.get('content-range'), names: r.json?.map?.((row) => row.name), json: r.json };
};

test('rest: a table read answers at most max rows, cut without an error but for its range', async () => {
  for (const [query, headers, expected] of [
    ['select=name&order=qty', {}, [200, '0-2/*', NAMES.slice(0, 3)]],
    ['select=name&order=qty&limit=2', {}, [200, '0-1/*', NAMES.slice(0, 2)]],
    ['select=name&order=qty&limit=50', {}, [200, '0-2/*', NAMES.slice(0, 3)]],
    ['select=name&order=qty&offset=6', {}, [200, '6-7/*', NAMES.slice(6)]],
    ['select=name&order=qty', { Prefer: 'count=exact' }, [206, '0-2/8', NAMES.slice(0, 3)]],
    ['select=name&order=qty', { Range: '1-6' }, [200, '1-3/*', NAMES.slice(1, 4)]],
    ['select=name&qty=gt.7', { Prefer: 'count=exact' }, [200, '0-0/1', NAMES.slice(7)]],
    ['select=name&qty=gt.8', { Prefer: 'count=exact' }, [200, '*/0', []]],
  ]) {
    const r = await read(query, headers);
    assert.deepEqual([r.status, r.range, r.names], expected, `${query} ${JSON.stringify(headers)}`);
  }
});

// A value in double quotes, with a backslash before a quote or a backslash, as a logic tree takes it.
const quoted = (value) => `"${value.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;

test('rest: logic trees read quoted values and nest, so a keyset reads every row page by page', async () => {
  // Each page after the last row of the one before, on (qty, name), until a short page.
  const seen = [];
  let last = null;
  for (let pages = 0; pages < 10; pages++) {
    let query = 'select=name,qty&order=qty.asc,name.asc&limit=3';
    if (last) {
      const tree = `(qty.gt.${last.qty},and(qty.eq.${last.qty},name.gt.${quoted(last.name)}))`;
      query += `&qty=gte.${last.qty}&or=${encodeURIComponent(tree)}`;
    }
    const r = await read(query);
    assert.equal(r.status, 200, JSON.stringify(r.json));
    seen.push(...r.names);
    if (r.names.length < 3) break;
    last = r.json.at(-1);
  }
  assert.deepEqual(seen, NAMES);

  for (const [tree, expected] of [
    [`or=(${['co:lon', 'q"uote', 'back\\slash'].map((name) => `name.eq.${quoted(name)}`).join(',')})`, ['co:lon', 'q"uote', 'back\\slash']],
    ['or=(name.eq."x)y",qty.gte.8)', ['x)y', 'plain']],
    ['and=(qty.gte.2,or(name.eq."p(q",name.eq."co:lon"))', ['p(q', 'co:lon']],
    ['not.or=(qty.lt.7,name.eq.plain)', ['back\\slash']],
    ['or=(name.in.("a,b","dot.ted"),qty.is.null)', ['a,b', 'dot.ted']],
    ['or=(qty.not.lt.8,not.and(qty.gt.1,qty.lt.8))', ['a,b', 'plain']],
    ['or=(name.like.*uote,name.eq."dot.ted")', ['dot.ted', 'q"uote']],
  ]) {
    const [key, value] = tree.split(/=(.*)/s);
    const r = await read(`select=name&order=qty&${key}=${encodeURIComponent(value)}`);
    assert.equal(r.status, 200, `${tree}: ${JSON.stringify(r.json)}`);
    assert.deepEqual(r.names, expected.sort((a, b) => NAMES.indexOf(a) - NAMES.indexOf(b)), tree);
  }
});

test('rest: a logic tree that does not parse is a 400 in PostgREST\'s shape', async () => {
  for (const tree of [
    'or=(name.eq.a',
    'or=name.eq.a',
    'or=(name.eq.a))',
    'or=()',
    'or=(name.eq."open)',
    'or=(name.between.a)',
    'or=(na"me.eq.a)',
    'or=(name;drop table items.eq.a)',
    'or=(not.name.eq.a)',
    `or=(${'or('.repeat(100)}name.eq.a${')'.repeat(101)}`,
  ]) {
    const [key, value] = tree.split(/=(.*)/s);
    const r = await read(`select=name&${key}=${encodeURIComponent(value)}`);
    assert.equal(r.status, 400, tree);
    assert.equal(r.json.code, 'PGRST100', tree);
  }
});

test('rest: the server takes its bound as --max-rows, a whole number of at least 1', async () => {
  const script = fileURLToPath(new URL('../local/src/server.js', import.meta.url));
  for (const value of ['0', '-5', '2.5', 'many']) {
    const result = await new Promise((resolve) => {
      execFile(process.execPath, [script, '--max-rows', value], (error, stdout, stderr) => resolve({ code: error?.code ?? 0, stderr }));
    });
    assert.equal(result.code, 1, value);
    assert.match(result.stderr, /^--max-rows needs a whole number of at least 1 \(usage: .*\[--max-rows <n>\]\)\n$/, value);
  }
});

// Without autovacuum the planner would take a grown table for an empty one and sort all of it for each page.
test('db: a table whose rows changed past autovacuum\'s bound is analyzed again, and only then', async () => {
  const dir = tempDir('vorla-stats-');
  fs.mkdirSync(path.join(dir, 'migrations'));
  fs.writeFileSync(path.join(dir, 'migrations', '20240101000000_t.sql'), 'create table public.t (id int primary key);');
  const db = await openDatabase(undefined, { migrationsDir: path.join(dir, 'migrations') });
  try {
    const estimate = async () => (await db.query(`explain select * from public.t where id > 0`)).rows[0]['QUERY PLAN'];
    await db.exec('insert into public.t select generate_series(1, 40)');
    assert.deepEqual(await analyzeChangedTables(db), []);
    await db.exec('insert into public.t select generate_series(41, 5000)');
    assert.deepEqual(await analyzeChangedTables(db), ['public.t']);
    assert.match(await estimate(), /rows=5000 /);
    assert.deepEqual(await analyzeChangedTables(db), []);
    // A tenth of the table and 50 rows more.
    await db.exec('insert into public.t select generate_series(5001, 5500)');
    assert.deepEqual(await analyzeChangedTables(db), []);
    await db.exec('insert into public.t select generate_series(5501, 5600)');
    assert.deepEqual(await analyzeChangedTables(db), ['public.t']);
  } finally {
    await db.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
