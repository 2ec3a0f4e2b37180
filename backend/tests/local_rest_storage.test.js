import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startFixtureServer, api, signUp } from './local_fixture.js';

const A = 'aaaaaaaa-0000-4000-8000-000000000001';
const B = 'bbbbbbbb-0000-4000-8000-000000000002';
let server;
let call;
let alice;
let bob;

before(async () => {
  server = await startFixtureServer();
  call = api(server);
  alice = (await signUp(call, 'alice@a.test')).access_token;
  bob = (await signUp(call, 'bob@b.test')).access_token;
  for (const [token, business] of [[alice, A], [bob, B]]) {
    const r = await call('POST', '/rest/v1/rpc/join_business', { token, body: { p_business_id: business } });
    assert.equal(r.status, 200);
  }
  await call('POST', '/rest/v1/rpc/add_items', { token: alice, body: { p_names: ['a1', 'a2', 'a3'], p_qty: 2 } });
  await call('POST', '/rest/v1/items', { token: alice, body: [{ name: 'a4', qty: 7, tags: ['x', 'y'] }] });
  await call('POST', '/rest/v1/rpc/add_items', { token: bob, body: { p_names: ['b1'] } });
});
after(async () => {
  await server?.stop();
});

test('rest: filters, order, limit and the single-object answer', async () => {
  const names = async (query) => {
    const r = await call('GET', `/rest/v1/items?${query}`, { token: alice });
    assert.equal(r.status, 200, r.text);
    return r.json.map((row) => row.name);
  };
  assert.deepEqual(await names('select=name&order=name.desc'), ['a4', 'a3', 'a2', 'a1']);
  assert.deepEqual(await names('select=name&qty=gte.3'), ['a4']);
  assert.deepEqual(await names('select=name&name=in.(a1,a3)&order=name.asc'), ['a1', 'a3']);
  assert.deepEqual(await names('select=name&name=neq.a1&order=name.asc&limit=2'), ['a2', 'a3']);
  assert.deepEqual(await names('select=name&name=like.a*&qty=eq.7'), ['a4']);
  assert.deepEqual(await names(`select=name&business_id=eq.${B}`), []);

  const row = await call('GET', '/rest/v1/items?select=name,tags,qty&name=eq.a4', {
    token: alice,
    headers: { Accept: 'application/vnd.pgrst.object+json' },
  });
  assert.deepEqual(row.json, { name: 'a4', tags: ['x', 'y'], qty: 7 });
  for (const query of ['name=eq.none', 'qty=eq.2']) {
    const r = await call('GET', `/rest/v1/items?${query}`, { token: alice, headers: { Accept: 'application/vnd.pgrst.object+json' } });
    assert.equal(r.status, 406);
    assert.equal(r.json.code, 'PGRST116');
    assert.match(r.json.details, /The result contains (0|3) rows/);
  }
  const bad = await call('GET', '/rest/v1/items?select=name;drop table items', { token: alice });
  assert.equal(bad.status, 400);
  const badFilter = await call('GET', '/rest/v1/items?qty=between.1', { token: alice });
  assert.equal(badFilter.status, 400);
});

test('rest: two businesses cannot see or change each other\'s rows', async () => {
  const bobs = await call('GET', '/rest/v1/items?select=name', { token: bob });
  assert.deepEqual(bobs.json, [{ name: 'b1' }]);
  const anon = await call('GET', '/rest/v1/items?select=name');
  assert.deepEqual(anon.json, []);
  const forged = await call('POST', '/rest/v1/items', { token: bob, body: { name: 'x', business_id: A } });
  assert.deepEqual([forged.status, forged.json.code], [403, '42501']);
  const patched = await call('PATCH', '/rest/v1/items?name=eq.a1', {
    token: bob,
    body: { qty: 99 },
    headers: { Prefer: 'return=representation' },
  });
  assert.deepEqual([patched.status, patched.json], [200, []]);
  const deleted = await call('DELETE', '/rest/v1/items?name=eq.a1', { token: bob });
  assert.equal(deleted.status, 204);
  const still = await call('GET', '/rest/v1/items?select=qty&name=eq.a1', { token: alice });
  assert.deepEqual(still.json, [{ qty: 2 }]);
});

test('rest: rpc errors use the PostgREST shape', async () => {
  const cases = [
    ['refuse', { p_reason: 'Kayıt sürümü değişti.' }, alice, 400, 'P0001', 'Kayıt sürümü değişti.'],
    ['missing_fn', {}, alice, 404, 'PGRST202', null],
    ['add_items', { p_wrong: 1 }, alice, 404, 'PGRST202', null],
    ['join_business', { p_business_id: A }, undefined, 401, '42501', 'not signed in'],
    ['join_business', { p_business_id: 'not-a-uuid' }, alice, 400, '22P02', null],
  ];
  for (const [fn, body, token, status, code, message] of cases) {
    const r = await call('POST', `/rest/v1/rpc/${fn}`, { token, body });
    assert.equal(r.status, status, `${fn}: ${r.text}`);
    assert.equal(r.json.code, code, fn);
    assert.deepEqual(Object.keys(r.json).sort(), ['code', 'details', 'hint', 'message']);
    if (message) assert.equal(r.json.message, message);
  }
});

test('storage: objects only under the caller\'s business, upsert and remove', async () => {
  const lab = '/storage/v1/object/veterinary-lab-files';
  const pdf = new TextEncoder().encode('%PDF A');
  const up = (token, key, headers = {}) =>
    call('POST', `${lab}/${key}`, { token, body: pdf, headers: { 'Content-Type': 'application/pdf', ...headers } });
  assert.equal((await up(alice, `${A}/br/rec/att.pdf`)).status, 200);
  const again = await up(alice, `${A}/br/rec/att.pdf`);
  assert.deepEqual([again.status, again.json.error], [409, 'Duplicate']);
  assert.equal((await up(alice, `${A}/br/rec/att.pdf`, { 'x-upsert': 'true' })).status, 200);

  const foreign = await up(bob, `${A}/br/rec/evil.pdf`);
  assert.equal(foreign.status, 403);
  assert.equal((await up(undefined, `${A}/br/rec/anon.pdf`)).status, 403);
  const peek = await call('GET', `/storage/v1/object/authenticated/veterinary-lab-files/${A}/br/rec/att.pdf`, { token: bob });
  assert.equal(peek.status, 404);
  const own = await call('GET', `/storage/v1/object/authenticated/veterinary-lab-files/${A}/br/rec/att.pdf`, { token: alice });
  assert.deepEqual([own.status, own.text, own.headers.get('content-type')], [200, '%PDF A', 'application/pdf']);

  const bobRemove = await call('DELETE', lab, { token: bob, body: { prefixes: [`${A}/br/rec/att.pdf`] } });
  assert.deepEqual([bobRemove.status, bobRemove.json], [200, []]);
  for (const key of ['../../secrets.json', `${A}/../x.pdf`, `${A}//x.pdf`]) {
    const r = await call('POST', `${lab}/${key}`, { token: alice, body: pdf });
    assert.notEqual(r.status, 200, key);
  }
  assert.equal((await call('POST', `/storage/v1/object/other-bucket/${A}/x.pdf`, { token: alice, body: pdf })).status, 404);

  const removed = await call('DELETE', lab, { token: alice, body: { prefixes: [`${A}/br/rec/att.pdf`, `${A}/missing.pdf`] } });
  assert.deepEqual(removed.json.map((o) => o.name), [`${A}/br/rec/att.pdf`]);
  assert.equal(fs.existsSync(path.join(server.dataDir, 'storage', 'veterinary-lab-files', A, 'br', 'rec', 'att.pdf')), false);
  assert.equal((await call('GET', `${lab}/${A}/br/rec/att.pdf`, { token: alice })).status, 404);
});

test('functions: the handler sees the verified caller and can use the admin operations', async () => {
  const r = await call('POST', '/functions/v1/echo', { token: alice, body: { action: 'createUser', email: 'staff@a.test', password: 'staff-pass' } });
  assert.equal(r.status, 200, r.text);
  assert.equal(r.json.business, A);
  assert.ok(r.json.created);
  const login = await call('POST', '/auth/v1/token?grant_type=password', { body: { email: 'staff@a.test', password: 'staff-pass' } });
  assert.equal(login.status, 200);
  const dup = await call('POST', '/functions/v1/echo', { token: alice, body: { action: 'createUser', email: 'staff@a.test', password: 'staff-pass' } });
  assert.equal(dup.status, 500); // the fixture does not catch; a real handler answers its own text
  const logo = await call('POST', '/functions/v1/echo', { token: alice, body: { action: 'logo' } });
  const fetched = await fetch(logo.json.url);
  assert.deepEqual([fetched.status, await fetched.text(), fetched.headers.get('content-type')], [200, 'PNG', 'image/png']);
  // Private buckets have no public address.
  const priv = await fetch(`${server.url}/storage/v1/object/public/veterinary-lab-files/${A}/x.pdf`);
  assert.equal(priv.status, 404);
  assert.equal((await call('POST', '/functions/v1/nope', { token: alice, body: {} })).status, 404);
});

test('bad input answers 4xx in the service\'s own shape, never internal text', async () => {
  const lab = '/storage/v1/object/veterinary-lab-files';
  const deep = `${'['.repeat(20000)}${']'.repeat(20000)}`;
  const json = { 'Content-Type': 'application/json' };
  const cases = [
    ['GET', `${lab}/${A}/%E0%A4%A/x.pdf`, { token: alice }, 400, 'InvalidKey'],
    ['GET', `/storage/v1/object/authenticated/veterinary-lab-files/${A}/%zz.pdf`, {}, 400, 'InvalidKey'],
    ['POST', `${lab}/${A}/${'ş'.repeat(128)}.pdf`, { token: alice, body: new Uint8Array([1]) }, 400, 'InvalidKey'],
    ['POST', '/auth/v1/signup', { body: 'null', headers: json }, 400, 'validation_failed'],
    ['POST', '/auth/v1/token?grant_type=password', { body: 'null', headers: json }, 400, 'invalid_credentials'],
    ['POST', '/auth/v1/recover', { body: 'null', headers: json }, 400, 'validation_failed'],
    ['POST', '/auth/v1/signup', { body: '[1]', headers: json }, 400, 'bad_json'],
    ['POST', '/auth/v1/signup', { body: { email: 'nul@clinic.test', password: 'secret-123', data: { note: 'a\u0000b' } } },
      400, 'validation_failed'],
    ['POST', '/rest/v1/items', { token: alice, body: deep, headers: json }, 400, 'PGRST102'],
  ];
  for (const [method, route, options, status, code] of cases) {
    const r = await call(method, route, options);
    const label = `${method} ${route.slice(0, 80)}`;
    assert.equal(r.status, status, `${label}: ${r.text.slice(0, 200)}`);
    assert.equal(r.json.error_code ?? r.json.error ?? r.json.code, code, label);
    assert.doesNotMatch(r.text, /URI malformed|call stack|ENAMETOOLONG|internal/i, label);
    assert.ok(!r.text.includes(server.dataDir), label);
  }
});
