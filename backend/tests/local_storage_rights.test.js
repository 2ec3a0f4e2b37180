// Attachment objects follow the rights of the record that lists them: its readers download them, those who may
// change the record upload, replace and remove them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, signUp } from './local_fixture.js';
import { startTestServer } from '../local/src/testing.js';

let server;
let call;
let businessId;
const tokens = {};

const PDF = new TextEncoder().encode('%PDF lab');
const key = (branch, record, file = 'att-1.pdf') => `${businessId}/${branch}/${record}/${file}`;

before(async () => {
  server = await startTestServer({ quiet: true });
  call = api(server);
  const db = server.server.db;
  const owner = await call('POST', '/auth/v1/signup', {
    body: { email: 'sahip@lab.test', password: 'owner-pass-1', data: { vorla_self_registration: 'true' } },
  });
  tokens.owner = owner.json.access_token;
  const made = await call('POST', '/rest/v1/rpc/complete_self_registration', {
    token: tokens.owner, body: { p_name: 'Tahlil Klinik', p_owner_name: 'Ayşe', p_phone: '', p_city: '' },
  });
  businessId = made.json.business_id;

  const record = (type, id, payload) => db.query(
    `insert into public.salon_records (business_id, entity_type, record_id, version, payload) values ($1, $2, $3, 1, $4)`,
    [businessId, type, id, JSON.stringify({ id, ...payload })]);
  await record('staff', 'staff-main', { branchIds: ['branch-main'] });
  await record('staff', 'staff-2', { branchIds: ['branch-2'] });
  const lab = (id, branchId, staffId) => record('veterinaryLabResults', id, {
    branchId, staffId, attachments: [{ id: 'att-1', storageObjectKey: key(branchId, id) }],
  });
  await lab('lab-main', 'branch-main', 'staff-main');
  await lab('lab-2', 'branch-2', 'staff-2');

  const member = async (name, permissions, linkedStaffId) => {
    const session = await signUp(call, `${name}@lab.test`, 'staff-pass-1');
    await db.query(
      `insert into public.business_user_profiles (business_id, auth_user_id, email, role, permissions, linked_staff_id)
       values ($1, $2, $3, 'Personel', $4, $5)`,
      [businessId, session.user.id, `${name}@lab.test`, permissions, linkedStaffId]);
    tokens[name] = session.access_token;
  };
  await member('none', [], 'staff-main');
  await member('viewer', ['appointmentsView'], 'staff-main');
  await member('vet', ['appointmentsManage'], 'staff-main');
  await member('vet2', ['appointmentsManage', 'appointmentsAllStaff'], 'staff-2');
});
after(async () => server?.stop());

const bucket = '/storage/v1/object/veterinary-lab-files';
const upload = (who, objectKey, upsert = true) => call('POST', `${bucket}/${objectKey}`, {
  token: tokens[who], body: PDF, headers: { 'Content-Type': 'application/pdf', ...(upsert ? { 'x-upsert': 'true' } : {}) },
});
const download = (who, objectKey) => call('GET', `/storage/v1/object/authenticated/veterinary-lab-files/${objectKey}`,
  { token: tokens[who] });
const remove = async (who, objectKey) =>
  (await call('DELETE', bucket, { token: tokens[who], body: { prefixes: [objectKey] } })).json.map((o) => o.name);

test('storage: a lab file is read by its record\'s readers and written by those who may change the record', async () => {
  const main = key('branch-main', 'lab-main');
  assert.equal((await upload('vet', main, false)).status, 200);

  // No permission: neither download, overwrite nor delete.
  assert.equal((await download('none', main)).status, 404);
  assert.equal((await upload('none', main)).status, 403);
  assert.deepEqual(await remove('none', main), []);
  // Reading the record lets one download the file, not change it.
  const read = await download('viewer', main);
  assert.deepEqual([read.status, read.text], [200, '%PDF lab']);
  assert.equal((await upload('viewer', main)).status, 403);
  assert.deepEqual(await remove('viewer', main), []);

  // A branch-2 login reaches neither branch-main's files nor the main branch's folder with his own record.
  assert.equal((await download('vet2', main)).status, 404);
  assert.equal((await upload('vet2', main)).status, 403);
  assert.deepEqual(await remove('vet2', main), []);
  assert.equal((await upload('vet2', key('branch-main', 'lab-2'))).status, 403);
  assert.equal((await upload('vet2', key('branch-2', 'lab-2'))).status, 200);
  // Keys no record lists are nobody's but the owner's.
  assert.equal((await upload('vet', key('branch-main', 'lab-main', 'att-9.pdf'))).status, 403);
  assert.equal((await upload('owner', key('branch-main', 'lab-main', 'att-9.pdf'))).status, 200);

  assert.equal((await download('vet', main)).status, 200);
  assert.equal((await download('owner', key('branch-2', 'lab-2'))).status, 200);
  assert.deepEqual(await remove('vet', main), [main]);
  assert.equal((await download('owner', main)).status, 404);
});
