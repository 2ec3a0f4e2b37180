import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer, client } from './functions_fixture.js';

let server;
let api;
let a;
let b;

before(async () => {
  server = await startTestServer({ quiet: !process.env.VORLA_TEST_LOG });
  api = client(server);
  a = await api.registerBusiness('Patili Klinik');
  b = await api.registerBusiness('Minik Dostlar');
});
after(async () => server?.stop());

const manage = (token, body) => api.fn('manage-business-user', body, token);
const profileFields = {
  appUserId: 'user-7', displayName: 'Deniz Kaya', role: 'Personel',
  permissions: ['appointmentsView', 'appointmentsManage', 'noSuchPermission'], linkedStaffId: 'staff-3', isActive: true,
};

test('manage-business-user: the owner creates a login that signs in and must change its password', async () => {
  const created = await manage(a.token, {
    businessId: a.businessId, action: 'create', ...profileFields,
    authUserId: '', email: '  Deniz@Clinic.TEST ', temporaryPassword: 'temp-pass-1',
  });
  assert.equal(created.status, 200, JSON.stringify(created.body));
  assert.equal(created.body.email, 'deniz@clinic.test');
  assert.match(created.body.authUserId, /^[0-9a-f-]{36}$/);

  const token = await api.signIn('deniz@clinic.test', 'temp-pass-1');
  const ctx = (await api.rpc('current_user_context_v2', { p_product_code: 'veterinary' }, token)).body;
  assert.equal(ctx.business.id, a.businessId);
  assert.equal(ctx.app_user_id, 'user-7');
  assert.equal(ctx.linked_staff_id, 'staff-3');
  assert.deepEqual(ctx.permissions, ['appointmentsView', 'appointmentsManage']);
  assert.equal(ctx.must_change_password, true);

  // update, resetPassword, toggle, delete on the same login
  const id = created.body.authUserId;
  const updated = await manage(a.token, {
    businessId: a.businessId, action: 'update', ...profileFields, authUserId: id,
    email: 'deniz.kaya@clinic.test', displayName: 'Deniz K.', role: 'Resepsiyon',
  });
  assert.equal(updated.status, 200, JSON.stringify(updated.body));
  await api.signIn('deniz.kaya@clinic.test', 'temp-pass-1');

  assert.equal((await manage(a.token, { businessId: a.businessId, action: 'resetPassword', authUserId: id, temporaryPassword: 'short' })).status, 400);
  assert.equal((await manage(a.token, { businessId: a.businessId, action: 'resetPassword', authUserId: id, temporaryPassword: 'new-pass-22' })).status, 200);
  await api.signIn('deniz.kaya@clinic.test', 'new-pass-22');

  assert.equal((await manage(a.token, { businessId: a.businessId, action: 'toggle', authUserId: id, isActive: false })).status, 200);
  const inactive = (await api.rpc('current_user_context_v2', { p_product_code: 'veterinary' },
    await api.signIn('deniz.kaya@clinic.test', 'new-pass-22'))).body;
  assert.equal(inactive.is_active, false);

  assert.equal((await manage(a.token, { businessId: a.businessId, action: 'delete', authUserId: id })).status, 200);
  await assert.rejects(api.signIn('deniz.kaya@clinic.test', 'new-pass-22'));
});

test('manage-business-user: refuses staff, foreign businesses, taken e-mails and missing sessions', async () => {
  // A staff login without usersManage.
  const staff = await manage(a.token, {
    businessId: a.businessId, action: 'create', ...profileFields, appUserId: 'user-8',
    email: 'staff@clinic.test', temporaryPassword: 'staff-pass-1',
  });
  assert.equal(staff.status, 200);
  const staffToken = await api.signIn('staff@clinic.test', 'staff-pass-1');
  const refused = await manage(staffToken, {
    businessId: a.businessId, action: 'create', ...profileFields, appUserId: 'user-9',
    email: 'sneaky@clinic.test', temporaryPassword: 'sneaky-pass-1',
  });
  assert.equal(refused.status, 403);
  assert.equal(refused.body.message, 'Kullanıcı yönetimi yetkiniz yok.');
  await assert.rejects(api.signIn('sneaky@clinic.test', 'sneaky-pass-1'));

  // A manager with usersManage may not hand out the owner role.
  const manager = await manage(a.token, {
    businessId: a.businessId, action: 'create', ...profileFields, appUserId: 'user-10', role: 'Yönetici',
    permissions: ['usersManage'], email: 'manager@clinic.test', temporaryPassword: 'manager-pass-1',
  });
  assert.equal(manager.status, 200);
  const managerToken = await api.signIn('manager@clinic.test', 'manager-pass-1');
  const escalate = await manage(managerToken, {
    businessId: a.businessId, action: 'update', ...profileFields, authUserId: staff.body.authUserId,
    email: 'staff@clinic.test', role: 'İşletme sahibi',
  });
  assert.equal(escalate.status, 403);

  // B's owner can neither act in A nor reach A's users through B.
  assert.equal((await manage(b.token, { businessId: a.businessId, action: 'delete', authUserId: staff.body.authUserId })).status, 403);
  assert.equal((await manage(b.token, { businessId: b.businessId, action: 'delete', authUserId: staff.body.authUserId })).status, 404);
  const taken = await manage(b.token, {
    businessId: b.businessId, action: 'create', ...profileFields, email: 'staff@clinic.test', temporaryPassword: 'whatever-1',
  });
  assert.equal(taken.status, 409);
  assert.match(taken.body.message, /e-posta/);

  const noSession = await manage(null, { businessId: a.businessId, action: 'delete', authUserId: staff.body.authUserId });
  assert.equal(noSession.status, 401);
  assert.equal(typeof noSession.body.message, 'string');
  const unknown = await manage(a.token, { businessId: a.businessId, action: 'promote' });
  assert.equal(unknown.status, 400);
});

test('manage-business-user: repairCredentials gives a profile-less user a login again', async () => {
  const repaired = await manage(a.token, {
    businessId: a.businessId, action: 'repairCredentials', appUserId: 'user-20', email: 'Repair@Clinic.test',
    temporaryPassword: 'repair-pass-1', displayName: 'Ece', role: 'Personel', permissions: [], linkedStaffId: null, isActive: true,
  });
  assert.equal(repaired.status, 200, JSON.stringify(repaired.body));
  assert.equal(repaired.body.email, 'repair@clinic.test');
  // Repairing again with the new auth id sets the new password.
  const again = await manage(a.token, {
    businessId: a.businessId, action: 'repairCredentials', appUserId: 'user-20', authUserId: repaired.body.authUserId,
    email: 'repair@clinic.test', temporaryPassword: 'repair-pass-2', displayName: 'Ece', role: 'Personel',
    permissions: [], linkedStaffId: null, isActive: true,
  });
  assert.equal(again.status, 200);
  assert.equal(again.body.authUserId, repaired.body.authUserId);
  const token = await api.signIn('repair@clinic.test', 'repair-pass-2');
  assert.equal((await api.rpc('current_user_context_v2', { p_product_code: 'veterinary' }, token)).body.must_change_password, true);
});

test('manage-business-user: a login gets one of the four roles, its own app user id and a staff member under its exact id', async () => {
  const staff = await api.rpc('upsert_salon_record', {
    p_business_id: a.businessId, p_entity_type: 'staff', p_record_id: 'staff-a', p_expected_version: 0,
    p_payload: { id: 'staff-a', branchIds: ['branch-main'] }, p_checksum: 'staff-a', p_device_id: 'test', p_deleted: false,
  }, a.token);
  assert.equal(staff.status, 200, JSON.stringify(staff.body));
  const kept = await manage(a.token, {
    businessId: a.businessId, action: 'create', ...profileFields, appUserId: 'user-kept', authUserId: '',
    email: 'kept@clinic.test', temporaryPassword: 'kept-pass-11',
  });
  assert.equal(kept.status, 200);

  let n = 0;
  const create = (fields) => manage(a.token, {
    businessId: a.businessId, action: 'create', ...profileFields, appUserId: `user-shape-${++n}`, authUserId: '',
    email: `shape-${n}@clinic.test`, temporaryPassword: 'shape-pass-11', linkedStaffId: 'staff-a', ...fields,
  });
  for (const [name, fields, status] of [
    ['an unknown role', { role: 'İşletme Sahibi' }, 400],
    ['a role with a zero-width space', { role: 'Personel\u200b' }, 400],
    ['the owner\'s app user id in capitals', { appUserId: 'USER-OWNER' }, 409],
    ['another login\'s app user id', { appUserId: 'user-kept' }, 409],
    ['an app user id with a zero-width space', { appUserId: 'user-new\u200b' }, 400],
    ['a staff link in other letters', { linkedStaffId: 'Staff-A' }, 404],
    ['a staff link with a no-break space', { linkedStaffId: 'staff-a\u00a0' }, 400],
    ['a staff link in a list', { linkedStaffId: ['staff-a'] }, 400],
    ['a known staff member', {}, 200],
    ['a role with blanks around it', { role: ' Resepsiyon ' }, 200],
  ]) {
    const answer = await create(fields);
    assert.equal(answer.status, status, `${name}: ${JSON.stringify(answer.body)}`);
    if (status === 200) continue;
    assert.match(answer.body.message, /[çğıöşüÇĞİÖŞÜ]/, name);
    await assert.rejects(api.signIn(`shape-${n}@clinic.test`, 'shape-pass-11'), name);
  }
  // The login whose app user id a create named keeps its e-mail and password.
  const token = await api.signIn('kept@clinic.test', 'kept-pass-11');
  assert.equal((await api.rpc('current_user_context_v2', { p_product_code: 'veterinary' }, token)).body.app_user_id, 'user-kept');
});
