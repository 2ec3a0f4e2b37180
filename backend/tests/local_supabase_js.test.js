// Drives the local server with the official client: if it works here, the
// program's calls work against a hosted project the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { startFixtureServer } from './local_fixture.js';
import { startTestServer } from '../local/src/testing.js';
import { WRITE_RULES } from './sql_fixture.js';

const require = createRequire(new URL('../local/package.json', import.meta.url));
const { createClient } = await import(require.resolve('@supabase/supabase-js'));

let server;
// Node 20 has no WebSocket; the suite uses no realtime, so a stub transport does.
class NoSocket {}
const client = (target = server) =>
  createClient(target.url, target.anonKey, {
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

test('supabase-js: the password minimum of the project configuration', async () => {
  const short = await client().auth.signUp({ email: 'short@clinic.test', password: 'seven77' });
  assert.equal(short.error?.code, 'weak_password');
  assert.match(short.error.message, /at least 8 characters/);
  const enough = await client().auth.signUp({ email: 'enough@clinic.test', password: 'eight888' });
  assert.equal(enough.error, null);
});

test('supabase-js: paging, list, signed addresses and GET calls answer as a hosted project', async () => {
  const sb = client();
  await sb.auth.signUp({ email: 'pager@clinic.test', password: 'pager-pass' });
  const businessId = '6a1d4c3e-0000-4000-8000-000000000002';
  await sb.rpc('join_business', { p_business_id: businessId });
  await sb.rpc('add_items', { p_names: ['a', 'b', 'c', 'd', 'e'], p_qty: 3 });

  // A partial page with a known total is 206 with its own range; the last full page too; a whole result is 200.
  const names = (rows) => rows.map((r) => r.name);
  for (const [from, to, status, rows] of [[1, 2, 206, ['b', 'c']], [3, 9, 206, ['d', 'e']], [0, 4, 200, ['a', 'b', 'c', 'd', 'e']]]) {
    const page = await sb.from('items').select('name', { count: 'exact' }).order('name').range(from, to);
    assert.deepEqual([page.error, page.status, page.count, names(page.data)], [null, status, 5, rows], `${from}-${to}`);
  }
  const byHeader = await sb.from('items').select('name', { count: 'exact' }).order('name').setHeader('Range', '2-3');
  assert.deepEqual([byHeader.status, byHeader.count, names(byHeader.data)], [206, 5, ['c', 'd']]);
  const headers = { apikey: server.anonKey, Authorization: `Bearer ${(await sb.auth.getSession()).data.session.access_token}` };
  const raw = await fetch(`${server.url}/rest/v1/items?select=name&order=name&offset=3`, { headers: { ...headers, Prefer: 'count=exact' } });
  assert.deepEqual([raw.status, raw.headers.get('content-range')], [206, '3-4/5']);
  const beyond = await sb.from('items').select('name', { count: 'exact' }).range(7, 8);
  assert.equal(beyond.error?.code, 'PGRST103');

  const bucket = sb.storage.from('veterinary-lab-files');
  for (const key of ['branch-1/lab-1/a.pdf', 'branch-1/lab-1/b.pdf', 'branch-1/lab-2/c.pdf', 'branch-2/d.pdf']) {
    assert.equal((await bucket.upload(`${businessId}/${key}`, new TextEncoder().encode(key))).error, null);
  }
  const top = await bucket.list(businessId);
  assert.equal(top.error, null);
  assert.deepEqual(top.data.map((e) => [e.name, e.id === null]), [['branch-1', true], ['branch-2', true]]);
  const files = await bucket.list(`${businessId}/branch-1/lab-1`, { sortBy: { column: 'name', order: 'desc' } });
  assert.deepEqual(files.data.map((e) => [e.name, e.metadata.size]), [['b.pdf', 20], ['a.pdf', 20]]);
  assert.deepEqual((await bucket.list(`${businessId}/branch-1/lab-1`, { search: 'b' })).data.map((e) => e.name), ['b.pdf']);

  const signed = await bucket.createSignedUrl(`${businessId}/branch-1/lab-1/a.pdf`, 3600);
  assert.equal(signed.error, null);
  const fetched = await fetch(signed.data.signedUrl);
  assert.deepEqual([fetched.status, await fetched.text()], [200, 'branch-1/lab-1/a.pdf']);
  const forged = new URL(signed.data.signedUrl.replace('a.pdf', 'b.pdf'));
  assert.equal((await fetch(forged)).status, 400);
  const many = await bucket.createSignedUrls([`${businessId}/branch-2/d.pdf`, `${businessId}/none.pdf`], 60);
  assert.deepEqual(many.data.map((e) => [e.path.slice(businessId.length), Boolean(e.signedUrl)]), [['/branch-2/d.pdf', true], ['/none.pdf', false]]);
  assert.equal((await bucket.createSignedUrl(`${businessId}/none.pdf`, 60)).error?.status, 404);
  const stranger = client();
  await stranger.auth.signUp({ email: 'stranger@clinic.test', password: 'stranger-pass' });
  assert.ok((await stranger.storage.from('veterinary-lab-files').createSignedUrl(`${businessId}/branch-2/d.pdf`, 60)).error);
  assert.deepEqual((await stranger.storage.from('veterinary-lab-files').list(businessId)).data, []);

  // Functions that write nothing answer GET, with their arguments in the query string; others cannot write through it.
  const stable = await sb.rpc('item_names', { p_min: 3 }, { get: true });
  assert.deepEqual([stable.error, stable.status, stable.data], [null, 200, ['a', 'b', 'c', 'd', 'e']]);
  const plain = await sb.rpc('my_business', undefined, { get: true });
  assert.deepEqual([plain.error, plain.data], [null, businessId]);
  const writing = await sb.rpc('add_items', { p_names: ['x'] }, { get: true });
  assert.deepEqual([writing.status, writing.error?.code], [405, '25006']);
});

test('supabase-js: with a staff token the project refuses record writes beyond his rights', async () => {
  const project = await startTestServer({ quiet: true });
  try {
    const owner = client(project);
    await owner.auth.signUp({ email: 'sahip@clinic.test', password: 'owner-pass-1', options: { data: { vorla_self_registration: 'true' } } });
    const made = await owner.rpc('complete_self_registration', { p_name: 'Patili', p_owner_name: 'Ayşe', p_phone: '', p_city: '' });
    const businessId = made.data.business_id;
    const write = (sb, type, id, payload, expected = 0) =>
      sb.rpc('upsert_salon_record', {
        p_business_id: businessId, p_entity_type: type, p_record_id: id, p_expected_version: expected,
        p_payload: { id, ...payload }, p_checksum: `sum-${id}`, p_device_id: 'd1', p_deleted: false,
      });
    await write(owner, 'staff', 'staff-a', { branchIds: ['branch-a'] });
    await write(owner, 'customers', 'customer-branch-a', { branchId: 'branch-a' });
    await write(owner, 'customers', 'customer-branch-b', { branchId: 'branch-b' });

    const granted = ['customersManage', 'appointmentsManage', 'engagementManage', 'suppliersManage', 'settingsView'];
    const created = await owner.functions.invoke('manage-business-user', {
      body: {
        businessId, action: 'create', appUserId: 'user-2', email: 'personel@clinic.test', temporaryPassword: 'staff-pass-1',
        displayName: 'Personel', role: 'Personel', permissions: [...granted, 'cashView', 'stockView'], linkedStaffId: 'staff-a',
        isActive: true,
      },
    });
    assert.equal(created.error, null);
    const staff = client(project);
    assert.equal((await staff.auth.signInWithPassword({ email: 'personel@clinic.test', password: 'staff-pass-1' })).error, null);

    const refusal = (type, id) => ({ ok: false, message: `Bu kaydı değiştirme yetkiniz yok: ${type}/${id}` });
    for (const [type, permission, payloadIn] of [...WRITE_RULES, ['users', null, null]]) {
      const own = await write(staff, type, `${type}-1`, payloadIn ? payloadIn('branch-a') : { role: 'İşletme sahibi' });
      assert.equal(own.error, null, type);
      if (granted.includes(permission)) assert.equal(own.data.ok, true, type);
      else assert.deepEqual(own.data, refusal(type, `${type}-1`), type);
      if (payloadIn && granted.includes(permission)) {
        const other = await write(staff, type, `${type}-2`, payloadIn('branch-b'));
        assert.deepEqual(other.data, refusal(type, `${type}-2`), `${type} in another branch`);
      }
    }
    const { data: stored } = await owner.from('salon_records').select('entity_type, record_id').eq('business_id', businessId)
      .in('record_id', ['users-1', 'settings-1', 'cashEntries-1', 'customers-2']);
    assert.deepEqual(stored.map((r) => r.record_id), ['settings-1']);
  } finally {
    await project.stop();
  }
});

test('supabase-js: the program\'s own calls against the project', async () => {
  const project = await startTestServer({ quiet: true });
  try {
    const owner = client(project);
    const up = await owner.auth.signUp({ email: 'klinik@clinic.test', password: 'owner-pass-1',
      options: { data: { vorla_self_registration: 'true', business_name: 'Patili' } } });
    assert.equal(up.error, null);
    const made = await owner.rpc('complete_self_registration', { p_name: 'Patili', p_owner_name: 'Ayşe', p_phone: '', p_city: '' });
    assert.equal(made.error, null);
    const businessId = made.data.business_id;
    const context = await owner.rpc('current_user_context_v2', { p_product_code: 'veterinary' });
    assert.deepEqual([context.error, context.data.business.id, context.data.role], [null, businessId, 'İşletme sahibi']);

    // Record writes and the reads of a sync: all, changed since a mark, by keys (ids with a comma and brackets).
    const key = `${businessId}/branch-main/lab-1/vet-lab-file-1.pdf`;
    const file = { id: 'vet-lab-file-1', fileName: 'sonuc.pdf', mimeType: 'application/pdf', sizeBytes: 6,
      localRelativePath: 'lab-1/vet-lab-file-1.pdf', storageObjectKey: key, storageSynced: false };
    const records = [
      ['customers', 'c,1', { name: 'Mia' }],
      ['customers', 'c(2)', { name: 'Tekir' }],
      ['veterinaryLabResults', 'lab-1', { branchId: 'branch-main', attachments: [file] }],
    ];
    for (const [type, id, payload] of records) {
      const written = await owner.rpc('upsert_salon_record', {
        p_business_id: businessId, p_entity_type: type, p_record_id: id, p_expected_version: 0,
        p_payload: { id, ...payload }, p_checksum: `sum-${id}`, p_device_id: 'd1', p_deleted: false,
      });
      assert.deepEqual([written.error, written.data.ok], [null, true], id);
    }
    const columns = 'entity_type,record_id,version,payload,checksum,deleted_at,updated_at,updated_by_device,change_seq';
    const all = await owner.from('salon_records').select(columns).eq('business_id', businessId);
    assert.deepEqual([all.error, all.data.length], [null, 3]);
    const firstMark = Math.min(...all.data.map((r) => r.change_seq));
    const since = await owner.from('salon_records').select(columns).eq('business_id', businessId).gt('change_seq', firstMark);
    assert.deepEqual(since.data.map((r) => r.record_id).sort(), ['c(2)', 'lab-1']);
    const byKeys = await owner.from('salon_records').select(columns).eq('business_id', businessId)
      .eq('entity_type', 'customers').in('record_id', ['c,1', 'c(2)', 'yok']);
    assert.deepEqual([byKeys.error, byKeys.data.map((r) => r.payload.name).sort()], [null, ['Mia', 'Tekir']]);
    const mark = await owner.rpc('salon_record_change_mark', { p_business_id: businessId });
    assert.equal(mark.data, Math.max(...all.data.map((r) => r.change_seq)));
    const snapshot = await owner.from('salon_snapshots').select('version,payload,checksum,updated_at,updated_by_device')
      .eq('business_id', businessId).maybeSingle();
    assert.deepEqual([snapshot.error, snapshot.data], [null, null]);
    const profiles = await owner.from('business_user_profiles').select('auth_user_id,email,role,permissions')
      .eq('business_id', businessId).order('created_at', { ascending: false, nullsFirst: false });
    assert.deepEqual([profiles.error, profiles.data.map((p) => p.email)], [null, ['klinik@clinic.test']]);
    const requests = await owner.from('booking_requests').select('id,status,starts_at').eq('business_id', businessId)
      .eq('source', 'online').gte('starts_at', '2026-01-01T00:00:00Z').order('created_at', { ascending: false, nullsFirst: false })
      .limit(1000);
    assert.deepEqual([requests.error, requests.data], [null, []]);

    // The attachment of the laboratory result: upload (upsert, as the program sends it), read, sign, remove.
    const bucket = owner.storage.from('veterinary-lab-files');
    assert.equal((await bucket.upload(key, new TextEncoder().encode('%PDF-1'), { contentType: 'application/pdf', upsert: true })).error, null);
    assert.equal(await (await bucket.download(key)).data.text(), '%PDF-1');
    const signed = await bucket.createSignedUrl(key, 60);
    assert.equal((await fetch(signed.data.signedUrl)).status, 200);
    assert.deepEqual((await bucket.list(`${businessId}/branch-main/lab-1`)).data.map((e) => e.name), ['vet-lab-file-1.pdf']);
    assert.deepEqual((await bucket.remove([key])).data.map((o) => o.name), [key]);

    // The booking function (the staff test above drives manage-business-user).
    const status = await owner.functions.invoke('vorla-booking-admin', { body: { businessId, action: 'status' } });
    assert.deepEqual([status.error, status.data.enabled], [null, false]);

    // Refresh, then sign out: the session's refresh token no longer works.
    const refreshed = await owner.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.equal((await owner.auth.signOut({ scope: 'local' })).error, null);
    const again = await client().auth.refreshSession({ refresh_token: refreshed.data.session.refresh_token });
    assert.ok(again.error);
  } finally {
    await project.stop();
  }
});

test('supabase-js: next to the program\'s calls the local server answers as a hosted project or says it cannot', async () => {
  const sb = client();
  await sb.auth.signUp({ email: 'beside@clinic.test', password: 'beside-pass' });
  const businessId = '6a1d4c3e-0000-4000-8000-000000000003';
  await sb.rpc('join_business', { p_business_id: businessId });

  // update replaces an existing object.
  const bucket = sb.storage.from('veterinary-lab-files');
  const key = `${businessId}/branch-1/lab-1/a.pdf`;
  assert.equal((await bucket.upload(key, new TextEncoder().encode('v1'))).error, null);
  assert.equal((await bucket.update(key, new TextEncoder().encode('v2'))).error, null);
  assert.equal(await (await bucket.download(key)).data.text(), 'v2');

  // An upsert without onConflict goes by the primary key.
  const [row] = (await sb.from('items').insert({ name: 'pamuk', qty: 1 }).select()).data;
  const upserted = await sb.from('items').upsert({ id: row.id, business_id: businessId, name: 'pamuk', qty: 5 }).select();
  assert.deepEqual([upserted.error, upserted.data.map((r) => [r.id, r.qty])], [null, [[row.id, 5]]]);
  assert.equal((await sb.from('items').select('id').eq('name', 'pamuk')).data.length, 1);

  // What it does not have is said so, not taken for a bucket name.
  for (const [what, call] of [
    ['moving objects', () => bucket.move(key, `${businessId}/branch-1/lab-1/b.pdf`)],
    ['copying objects', () => bucket.copy(key, `${businessId}/branch-1/lab-1/b.pdf`)],
    ['object information', () => bucket.info(key)],
    ['signed upload addresses', () => bucket.createSignedUploadUrl(`${businessId}/branch-1/lab-1/c.pdf`)],
  ]) {
    const { error } = await call();
    assert.equal(error?.message, `The local server does not support ${what}`, what);
    assert.equal(error.status ?? error.statusCode, 501, what);
  }
});
