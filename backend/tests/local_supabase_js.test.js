// Drives the local server with the official client: if it works here, the
// program's calls work against a hosted project the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { startFixtureServer } from './local_fixture.js';

const require = createRequire(new URL('../local/package.json', import.meta.url));
const { createClient } = await import(require.resolve('@supabase/supabase-js'));

let server;
// Node 20 has no WebSocket; the suite uses no realtime, so a stub transport does.
class NoSocket {}
const client = () =>
  createClient(server.url, server.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: NoSocket },
  });

before(async () => {
  server = await startFixtureServer();
});
after(async () => {
  await server?.stop();
});

test('supabase-js: sign up, sign in, refresh and user updates', async () => {
  const sb = client();
  const up = await sb.auth.signUp({ email: 'Owner@Clinic.test', password: 'first-pass', options: { data: { businessName: 'Pati' } } });
  assert.equal(up.error, null);
  assert.equal(up.data.user.email, 'owner@clinic.test');
  assert.equal(up.data.user.user_metadata.businessName, 'Pati');
  assert.ok(up.data.session.access_token);

  const again = await sb.auth.signUp({ email: 'owner@clinic.test', password: 'first-pass' });
  assert.equal(again.error?.code, 'user_already_exists');
  assert.match(again.error.message, /already registered/);

  const bad = await sb.auth.signInWithPassword({ email: 'owner@clinic.test', password: 'wrong-pass' });
  assert.equal(bad.error?.code, 'invalid_credentials');
  assert.equal(bad.error.status, 400);
  assert.equal(bad.error.message, 'Invalid login credentials');

  const signIn = await sb.auth.signInWithPassword({ email: 'owner@clinic.test', password: 'first-pass' });
  assert.equal(signIn.error, null);
  const firstRefresh = signIn.data.session.refresh_token;
  const refreshed = await sb.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, firstRefresh);

  const me = await sb.auth.getUser();
  assert.equal(me.data.user.email, 'owner@clinic.test');
  const changed = await sb.auth.updateUser({ password: 'second-pass', data: { ownerName: 'Ada' } });
  assert.equal(changed.error, null);
  assert.deepEqual(changed.data.user.user_metadata, { businessName: 'Pati', ownerName: 'Ada' });
  const weak = await sb.auth.updateUser({ password: '123' });
  assert.equal(weak.error?.code, 'weak_password');

  assert.equal((await sb.auth.signOut()).error, null);
  const relogin = await client().auth.signInWithPassword({ email: 'owner@clinic.test', password: 'second-pass' });
  assert.equal(relogin.error, null);
  assert.equal((await client().auth.resetPasswordForEmail('owner@clinic.test')).error, null);
});

test('supabase-js: table reads with filters, rpc, storage and functions', async () => {
  const sb = client();
  const { data } = await sb.auth.signUp({ email: 'vet@clinic.test', password: 'vet-pass-1' });
  const businessId = '6a1d4c3e-0000-4000-8000-000000000001';

  const joined = await sb.rpc('join_business', { p_business_id: businessId });
  assert.equal(joined.error, null);
  assert.deepEqual(joined.data, { ok: true, businessId });

  const added = await sb.rpc('add_items', { p_names: ['gazlı bez', 'şırınga', 'eldiven'], p_qty: 4 });
  assert.equal(added.error, null);
  assert.equal(added.data.length, 3);
  const inserted = await sb.from('items').insert({ name: 'aşı', qty: 9 }).select().single();
  assert.equal(inserted.error, null);
  assert.equal(inserted.data.business_id, businessId);

  const list = await sb.from('items').select('name, qty').eq('business_id', businessId).gte('qty', 4).order('name', { ascending: false }).limit(3);
  assert.equal(list.error, null);
  assert.deepEqual(list.data, [
    { name: 'şırınga', qty: 4 },
    { name: 'gazlı bez', qty: 4 },
    { name: 'eldiven', qty: 4 },
  ]);
  const one = await sb.from('items').select('id,name').eq('name', 'aşı').single();
  assert.equal(one.data.name, 'aşı');
  const none = await sb.from('items').select('id').eq('name', 'yok').single();
  assert.equal(none.error?.code, 'PGRST116');
  const maybe = await sb.from('items').select('id').eq('name', 'yok').maybeSingle();
  assert.deepEqual([maybe.error, maybe.data], [null, null]);

  const refused = await sb.rpc('refuse', { p_reason: 'stok yetersiz' });
  assert.equal(refused.error?.message, 'stok yetersiz');
  assert.equal(refused.error.code, 'P0001');
  assert.equal(refused.error.hint, 'try again');

  const bucket = sb.storage.from('veterinary-lab-files');
  const key = `${businessId}/branch-1/lab-1/att-1.pdf`;
  const bytes = new TextEncoder().encode('%PDF-1.4 örnek');
  const upload = await bucket.upload(key, bytes, { contentType: 'application/pdf', upsert: true, cacheControl: '3600' });
  assert.equal(upload.error, null);
  assert.equal(upload.data.path, key);
  const second = await bucket.upload(key, new TextEncoder().encode('v2'), { upsert: true });
  assert.equal(second.error, null);
  const down = await bucket.download(key);
  assert.equal(down.error, null);
  assert.equal(await down.data.text(), 'v2');
  const removed = await bucket.remove([key]);
  assert.equal(removed.error, null);
  assert.equal(removed.data.length, 1);
  assert.ok((await bucket.download(key)).error);

  const fn = await sb.functions.invoke('echo', { body: { businessId, action: 'status' } });
  assert.equal(fn.error, null);
  assert.deepEqual(fn.data, { sub: data.user.id, business: businessId, echo: { businessId, action: 'status' }, created: null });
  const denied = await sb.functions.invoke('echo', { body: { businessId, action: 'deny' } });
  assert.equal(denied.error?.context?.status, 403);
  assert.equal((await denied.error.context.json()).message, 'Bu işlem için yetkiniz yok.');
});
