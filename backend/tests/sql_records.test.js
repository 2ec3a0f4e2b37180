import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  openDatabase, withRole, registerBusiness, addMember, makeUser, rpc, rows, serviceCall, OWNER, WRITE_RULES,
} from './sql_fixture.js';

let db;
let a; // business A with its owner
let b; // business B with its owner

before(async () => {
  db = await openDatabase(undefined);
  a = await registerBusiness(db, 'Patili Klinik');
  b = await registerBusiness(db, 'Minik Dostlar');
});
after(async () => db?.close());

const push = (uid, businessId, recordId, expected, extra = {}) =>
  rpc(db, uid, 'upsert_salon_record', {
    p_business_id: businessId,
    p_entity_type: 'customers',
    p_record_id: recordId,
    p_expected_version: expected,
    p_payload: { id: recordId, name: extra.name ?? 'Mia' },
    p_checksum: extra.checksum ?? `sum-${expected}`,
    p_device_id: extra.device ?? 'device-1',
    p_deleted: extra.deleted ?? false,
  });

test('upsert_salon_record: accepts the expected version, refuses any other, keeps deletions readable', async () => {
  assert.deepEqual(await push(a.owner, a.businessId, 'c1', 0, { checksum: 'abc' }), {
    ok: true, version: 1, checksum: 'abc',
  });
  // A second "new" write of the same key and a stale or future version are conflicts.
  for (const expected of [0, 2, 7, -1]) {
    const answer = await push(a.owner, a.businessId, 'c1', expected, { name: 'Overwrite' });
    assert.equal(answer.ok, false, `expected ${expected}`);
    assert.equal(answer.conflict, true);
    assert.match(answer.message, /customers\/c1/);
  }
  assert.deepEqual(await push(a.owner, a.businessId, 'c1', 1, { checksum: 'def', device: 'device-2' }), {
    ok: true, version: 2, checksum: 'def',
  });
  const deleted = await push(a.owner, a.businessId, 'c1', 2, { checksum: 'gone', deleted: true });
  assert.deepEqual(deleted, { ok: true, version: 3, checksum: 'gone' });

  const [row] = await rows(db, a.owner,
    `select version, payload, checksum, deleted_at, updated_by_device from public.salon_records
     where business_id = $1 and record_id = 'c1'`, [a.businessId]);
  assert.equal(row.version, 3);
  assert.deepEqual(row.payload, { id: 'c1', name: 'Mia' }); // refused writes changed nothing
  assert.equal(row.checksum, 'gone');
  assert.ok(row.deleted_at instanceof Date);
  assert.equal(row.updated_by_device, 'device-1');

  // Writing it again without the flag brings it back.
  await push(a.owner, a.businessId, 'c1', 3);
  const [back] = await rows(db, a.owner, `select deleted_at from public.salon_records where record_id = 'c1'`);
  assert.equal(back.deleted_at, null);
});

test('upsert_salon_record: refuses foreign businesses, inactive users and non-object payloads', async () => {
  await assert.rejects(push(b.owner, a.businessId, 'x1', 0), /erişim yetkiniz yok/);
  const inactive = await addMember(db, a.businessId, { active: false });
  await assert.rejects(push(inactive, a.businessId, 'x1', 0), /erişim yetkiniz yok/);
  await assert.rejects(
    rpc(db, a.owner, 'upsert_salon_record', {
      p_business_id: a.businessId, p_entity_type: 'customers', p_record_id: 'x2', p_expected_version: 0,
      p_payload: [1, 2], p_checksum: '', p_device_id: 'd', p_deleted: false,
    }),
    /JSON nesnesi/,
  );
  const [{ n }] = await rows(db, a.owner, `select count(*)::int as n from public.salon_records where record_id like 'x%'`);
  assert.equal(n, 0);
});

test('two businesses never see each other\'s rows or files', async () => {
  await push(a.owner, a.businessId, 'a-only', 0);
  await push(b.owner, b.businessId, 'b-only', 0);
  await db.query(`insert into public.salon_snapshots (business_id, version, payload, checksum) values ($1, 1, '{}', 'x'), ($2, 1, '{}', 'y')`,
    [a.businessId, b.businessId]);
  await db.query(
    `insert into public.booking_requests (business_id, service_record_id, staff_record_id, starts_at, duration_minutes, appointment_record_id)
     values ($1, 's', 't', now(), 30, 'booking-a'), ($2, 's', 't', now(), 30, 'booking-b')`, [a.businessId, b.businessId]);

  for (const [table, column] of [
    ['salon_records', 'business_id'], ['salon_snapshots', 'business_id'], ['booking_requests', 'business_id'],
    ['business_user_profiles', 'business_id'], ['businesses', 'id'],
  ]) {
    const seen = await rows(db, b.owner, `select distinct ${column} as business from public.${table}`);
    assert.deepEqual(seen.map((r) => r.business), [b.businessId], table);
  }
  // Users cannot write the tables directly, not even their own business's rows.
  await assert.rejects(
    rows(db, a.owner, `update public.salon_records set version = 99 where business_id = $1`, [a.businessId]),
    /permission denied/,
  );
  await assert.rejects(
    rows(db, a.owner, `update public.business_user_profiles set role = $1`, [OWNER]),
    /permission denied/,
  );

  const allowed = (uid, bucket, key) =>
    rows(db, uid, 'select public.storage_object_allowed($1, $2) as ok', [bucket, key]).then((r) => r[0].ok);
  const key = `${a.businessId}/branch-main/lab-1/att-1.pdf`;
  assert.equal(await allowed(a.owner, 'veterinary-lab-files', key), true);
  assert.equal(await allowed(a.owner, 'veterinary-imaging-files', key), true);
  assert.equal(await allowed(b.owner, 'veterinary-lab-files', key), false);
  for (const bad of [`${a.businessId}`, `${a.businessId}//x.pdf`, `${a.businessId}/../${b.businessId}/x`, '']) {
    assert.equal(await allowed(a.owner, 'veterinary-lab-files', bad), false, bad);
  }
  assert.equal(await allowed(a.owner, 'booking-logos', key), false);

  // The same rule guards the storage metadata rows.
  await db.query(`insert into storage.objects (bucket_id, name) values ('veterinary-lab-files', $1)`, [key]);
  assert.equal((await rows(db, a.owner, 'select name from storage.objects')).length, 1);
  assert.equal((await rows(db, b.owner, 'select name from storage.objects')).length, 0);
});

test('context, self-registration and the password flag', async () => {
  const email = 'New.Owner@clinic.test';
  const uid = await makeUser(db, email, { vorla_self_registration: 'true' });
  assert.equal(await rpc(db, uid, 'current_user_context_v2', { p_product_code: 'veterinary' }), null);
  await assert.rejects(
    rpc(db, uid, 'complete_self_registration', { p_name: ' ', p_owner_name: '', p_phone: '', p_city: '' }),
    /İşletme adını girin/,
  );
  const made = await rpc(db, uid, 'complete_self_registration', {
    p_name: '  Can Veteriner ', p_owner_name: '', p_phone: ' 0555 ', p_city: 'Bursa',
  });
  assert.equal(made.created, true);
  const again = await rpc(db, uid, 'complete_self_registration', {
    p_name: 'Other', p_owner_name: 'x', p_phone: '', p_city: '',
  });
  assert.deepEqual(again, { ok: true, business_id: made.business_id, created: false });

  const ctx = await rpc(db, uid, 'current_user_context_v2', { p_product_code: 'veterinary' });
  assert.equal(ctx.business.id, made.business_id);
  assert.equal(ctx.business.name, 'Can Veteriner');
  assert.match(ctx.business.code, /^VET-[0-9A-F]{8}$/);
  assert.equal(ctx.auth_user_id, uid);
  assert.equal(ctx.app_user_id, 'user-owner');
  assert.equal(ctx.email, 'new.owner@clinic.test');
  assert.equal(ctx.display_name, 'New.Owner'); // the e-mail's local part stands in for a blank owner name
  assert.equal(ctx.role, OWNER);
  assert.equal(ctx.permissions.length, 30);
  assert.equal(ctx.is_active, true);
  assert.equal(ctx.must_change_password, false);
  assert.equal(await rpc(db, uid, 'current_user_context_v2', { p_product_code: 'other' }), null);

  // Accounts not made by the business sign-up cannot create businesses.
  const plain = await makeUser(db, 'plain@clinic.test');
  await assert.rejects(
    rpc(db, plain, 'complete_self_registration', { p_name: 'Sneaky', p_owner_name: 'x', p_phone: '', p_city: '' }),
    /işletme kaydı ile oluşturulmamış/,
  );

  // An inactive user still reads his own context, so sign-in can say why it fails.
  const inactive = await addMember(db, made.business_id, { active: false });
  assert.equal((await rpc(db, inactive, 'current_user_context_v2', { p_product_code: 'veterinary' })).is_active, false);

  const staff = await addMember(db, made.business_id, { permissions: ['appointmentsView'] });
  await db.query('update public.business_user_profiles set must_change_password = true where auth_user_id = $1', [staff]);
  assert.deepEqual(await rpc(db, staff, 'mark_current_password_changed'), { ok: true });
  assert.equal((await rpc(db, staff, 'current_user_context_v2', { p_product_code: 'veterinary' })).must_change_password, false);
  assert.equal((await rpc(db, plain, 'mark_current_password_changed')).ok, false);
});

test('procedures are not callable without a session, and service-only ones not by users', async () => {
  await assert.rejects(
    withRole(db, { role: 'anon' }, (tx) => tx.query(`select public.current_user_context_v2('veterinary')`)),
    /permission denied/,
  );
  await assert.rejects(
    rpc(db, a.owner, 'booking_admin', { p_actor: a.owner, p_business_id: a.businessId, p_action: 'status', p_payload: {} }),
    /permission denied/,
  );
  await assert.rejects(
    rpc(db, a.owner, 'business_user_prepare', { p_actor: a.owner, p_business_id: a.businessId, p_action: 'create', p_payload: {} }),
    /permission denied/,
  );
  assert.equal((await serviceCall(db, 'booking_admin', {
    p_actor: a.owner, p_business_id: a.businessId, p_action: 'status', p_payload: {},
  })).body.enabled, false);
});

// A business whose staff member "staff-a" works in branch-a and "staff-b" in branch-b, with a customer in each.
async function branchBusiness(name) {
  const c = await registerBusiness(db, name);
  const write = (type, id, payload, expected = 0, deleted = false, uid = c.owner) =>
    rpc(db, uid, 'upsert_salon_record', {
      p_business_id: c.businessId, p_entity_type: type, p_record_id: id, p_expected_version: expected,
      p_payload: { id, ...payload }, p_checksum: `sum-${id}`, p_device_id: 'd1', p_deleted: deleted,
    });
  await write('staff', 'staff-a', { branchIds: ['branch-a'] });
  await write('staff', 'staff-b', { branchIds: ['branch-b'] });
  await write('customers', 'customer-branch-a', { branchId: 'branch-a' });
  await write('customers', 'customer-branch-b', { branchId: 'branch-b' });
  const all = (await db.query('select private.all_permissions() as p')).rows[0].p;
  const member = (permissions, options = {}) =>
    addMember(db, c.businessId, { permissions, linkedStaffId: 'staff-a', ...options });
  return { ...c, write, all, member };
}

const refusal = (type, id) => ({ ok: false, message: `Bu kaydı değiştirme yetkiniz yok: ${type}/${id}` });

test('upsert_salon_record: a login writes only the record types its permissions allow, in its own branches', async () => {
  const c = await branchBusiness('Yetki Klinik');
  for (const [type, permission, payloadIn] of WRITE_RULES) {
    const holder = await c.member([permission]);
    const others = await c.member(c.all.filter((p) => p !== permission));
    const own = payloadIn ? payloadIn('branch-a') : {};
    assert.equal((await c.write(type, `${type}-own`, own, 0, false, holder)).ok, true, `${type} with ${permission}`);
    assert.deepEqual(await c.write(type, `${type}-refused`, own, 0, false, others), refusal(type, `${type}-refused`), type);
    if (payloadIn) {
      const foreign = payloadIn('branch-b');
      assert.deepEqual(await c.write(type, `${type}-elsewhere`, foreign, 0, false, holder), refusal(type, `${type}-elsewhere`),
        `${type} in another branch`);
      // Holding staffManage lifts the branch limit.
      const manager = await c.member([permission, 'staffManage']);
      assert.equal((await c.write(type, `${type}-m`, foreign, 0, false, manager)).ok, true, `${type} as manager`);
    }
  }
  // Types outside the shared list are the owner's alone.
  const everything = await c.member(c.all);
  for (const type of ['users', 'auditLog']) {
    assert.deepEqual(await c.write(type, 'u1', { role: OWNER }, 0, false, everything), refusal(type, 'u1'));
    assert.equal((await c.write(type, 'u1', { role: OWNER })).ok, true);
  }
  const refusedKeys = await rows(db, c.owner,
    `select entity_type || '/' || record_id as key from public.salon_records
     where business_id = $1 and (record_id like '%-refused' or record_id like '%-elsewhere')`,
    [c.businessId]);
  assert.deepEqual(refusedKeys, []);
});

test('upsert_salon_record: record-level rules for changes, deletions, staff and linked records', async () => {
  const c = await branchBusiness('Kayıt Klinik');
  const stored = async (type, id) => (await rows(db, c.owner,
    `select version, payload, deleted_at from public.salon_records
     where business_id = $1 and entity_type = $2 and record_id = $3`, [c.businessId, type, id]))[0];

  // A stored branch-b record can be neither changed, moved into the writer's branch, nor deleted.
  const clerk = await c.member(['customersManage']);
  for (const [payload, deleted] of [[{ branchId: 'branch-b', name: 'x' }, false], [{ branchId: 'branch-a' }, false],
    [{ branchId: 'branch-b' }, true]]) {
    assert.deepEqual(await c.write('customers', 'customer-branch-b', payload, 1, deleted, clerk),
      refusal('customers', 'customer-branch-b'));
  }
  // The unchecked procedure behind it is not reachable from a session.
  await assert.rejects(rows(db, clerk,
    `select private.upsert_salon_record_checked($1, 'customers', 'customer-branch-b', 1, '{}', '', 'd', false)`,
    [c.businessId]), /permission denied/);
  assert.deepEqual(await stored('customers', 'customer-branch-b'),
    { version: 1, payload: { id: 'customer-branch-b', branchId: 'branch-b' }, deleted_at: null });
  await c.write('customers', 'customer-a2', { branchId: 'branch-a' });
  assert.equal((await c.write('customers', 'customer-a2', { branchId: 'branch-a' }, 1, true, clerk)).ok, true);
  // Allowed writes still follow the version rule.
  assert.equal((await c.write('customers', 'customer-a2', { branchId: 'branch-a' }, 1, false, clerk)).conflict, true);

  // Without a linked staff member (or with a blank branch) a login works in the main branch only.
  const unlinked = await c.member(['customersManage'], { linkedStaffId: null });
  assert.equal((await c.write('customers', 'main-1', {}, 0, false, unlinked)).ok, true);
  assert.equal((await c.write('customers', 'main-2', { branchId: 'branch-main' }, 0, false, unlinked)).ok, true);
  assert.equal((await c.write('customers', 'main-3', { branchId: 'branch-a' }, 0, false, unlinked)).ok, false);

  // Veterinary records: the writer's own staff member unless he sees all staff.
  const vet = await c.member(['appointmentsManage']);
  const allStaffVet = await c.member(['appointmentsManage', 'appointmentsAllStaff']);
  const colleague = { branchId: 'branch-a', staffId: 'staff-b' };
  assert.equal((await c.write('appointments', 'ap-1', colleague, 0, false, vet)).ok, false);
  assert.equal((await c.write('appointments', 'ap-1', colleague, 0, false, allStaffVet)).ok, true);
  assert.equal((await c.write('veterinaryExaminations', 'ex-1', colleague, 0, false, vet)).ok, false);
  // A clinical record may leave the staff member blank, as the clinical operations allow.
  assert.equal((await c.write('veterinaryExaminations', 'ex-2', { branchId: 'branch-a' }, 0, false, vet)).ok, true);

  // Staff ledger: plain staff only their own lines; other roles every line of their branches.
  const accountant = await c.member(['staffFinanceManage'], { role: 'Yönetici' });
  const payroll = await c.member(['staffFinanceManage']);
  assert.equal((await c.write('staffLedgerEntries', 'l-1', colleague, 0, false, payroll)).ok, false);
  assert.equal((await c.write('staffLedgerEntries', 'l-1', colleague, 0, false, accountant)).ok, true);

  // Reminders through their appointment or customer; transfers through either branch.
  const engage = await c.member(['engagementManage']);
  await c.write('appointments', 'ap-own', { branchId: 'branch-a', staffId: 'staff-a' });
  await c.write('appointments', 'ap-other', colleague);
  for (const [payload, ok] of [[{ appointmentId: 'ap-own' }, true], [{ appointmentId: 'ap-other' }, false],
    [{ appointmentId: 'ap-other', customerId: 'customer-branch-a' }, true], [{ customerId: 'missing' }, false]]) {
    const id = `rem-${JSON.stringify(payload)}`;
    assert.equal((await c.write('reminderLogs', id, payload, 0, false, engage)).ok, ok, id);
  }
  const stock = await c.member(['stockManage']);
  const request = { fromBranchId: 'branch-b', toBranchId: 'branch-a', status: 'requested', lines: [{ stockItemId: 'i', quantity: 1 }] };
  assert.equal((await c.write('stockTransfers', 't-1', request, 0, false, stock)).ok, true);

  // A staff member's branches come from his stored record: moving him moves what he may write.
  await c.write('staff', 'staff-a', { branchIds: ['branch-b'] }, 1);
  assert.equal((await c.write('customers', 'moved-1', { branchId: 'branch-b' }, 0, false, clerk)).ok, true);
  assert.equal((await c.write('customers', 'moved-2', { branchId: 'branch-a' }, 0, false, clerk)).ok, false);
});

test('upsert_salon_record: a content is the record its key names; new keys and the ids it names are one segment', async () => {
  const c = await registerBusiness(db, 'Kimlik Klinik');
  const put = (type, id, payload, { expected = 0, deleted = false } = {}) => rpc(db, c.owner, 'upsert_salon_record', {
    p_business_id: c.businessId, p_entity_type: type, p_record_id: id, p_expected_version: expected,
    p_payload: payload, p_checksum: `sum-${id}`, p_device_id: 'd1', p_deleted: deleted,
  });
  const refused = [
    ['another record\'s id', 'c-1', { id: 'c-2', name: 'Ali' }, /kaydın anahtarıyla aynı olmalıdır/],
    ['no id', 'c-1', { name: 'Ali' }, /kimliği eksik veya metin değil/],
    ['a numeric id', '7', { id: 7 }, /kimliği eksik veya metin değil/],
    ['a key with a slash', 'x/y', { id: 'x/y' }, /Kayıt kimliği tek parça/],
    ['a key of a no-break space and ".."', '\u00a0..', { id: '\u00a0..' }, /Kayıt kimliği tek parça/],
    ['a key ending in a zero-width space', 'c-3\u200b', { id: 'c-3\u200b' }, /Kayıt kimliği tek parça/],
    ['a branch with a slash', 'c-4', { id: 'c-4', branchId: 'branch-main/../x' }, /Şube kimliği tek parça/],
    ['a staff member with a trailing blank', 'c-5', { id: 'c-5', staffId: 'staff-a\u2003' }, /Personel kimliği tek parça/],
  ];
  for (const [what, id, payload, text] of refused) {
    const answer = await put(what.includes('staff') ? 'appointments' : 'customers', id, payload);
    assert.equal(answer.ok, false, what);
    assert.match(answer.message, text, what);
  }
  const written = await rows(db, c.owner, 'select record_id from public.salon_records where business_id = $1', [c.businessId]);
  assert.deepEqual(written, []);

  // What the cloud held before stays usable: an update with the program's content, a deletion sending the stored
  // content back, a key of the older shape; the shared settings travel without an id.
  await db.query(
    `insert into public.salon_records (business_id, entity_type, record_id, version, payload)
     values ($1, 'customers', 'old-1', 1, '{"name": "Eski"}'), ($1, 'customers', ' old-2', 1, '{"id": "other"}')`,
    [c.businessId]);
  assert.equal((await put('customers', 'old-1', { id: 'old-1', name: 'Yeni' }, { expected: 1 })).ok, true);
  assert.equal((await put('customers', ' old-2', { id: 'other' }, { expected: 1, deleted: true })).ok, true);
  assert.equal((await put('customers', ' old-2', { id: ' old-2' }, { expected: 2 })).ok, true);
  assert.equal((await put('settings', 'settings', { reminderTemplate: 'Merhaba' })).ok, true);
  assert.match((await put('settings', 'settings', { id: 'x', reminderTemplate: 'Merhaba' }, { expected: 1 })).message,
    /kaydın anahtarıyla aynı/);
});

test('salon_record_change_mark: each write takes the next number of its business; members only', async () => {
  const mark = (uid, businessId) => rpc(db, uid, 'salon_record_change_mark', { p_business_id: businessId });
  const fresh = await registerBusiness(db, 'Sayaç Klinik');
  const other = await registerBusiness(db, 'Başka Klinik');
  assert.equal(Number(await mark(fresh.owner, fresh.businessId)), 0);

  await push(fresh.owner, fresh.businessId, 'm1', 0);
  await push(fresh.owner, fresh.businessId, 'm2', 0);
  await push(other.owner, other.businessId, 'm1', 0); // another business's counter
  await push(fresh.owner, fresh.businessId, 'm1', 1);
  // A refused write takes no number.
  assert.equal((await push(fresh.owner, fresh.businessId, 'm2', 5)).ok, false);
  assert.equal(Number(await mark(fresh.owner, fresh.businessId)), 3);
  assert.equal(Number(await mark(other.owner, other.businessId)), 1);

  const seqs = await rows(db, fresh.owner,
    `select record_id, change_seq::int as seq from public.salon_records where business_id = $1 order by record_id`,
    [fresh.businessId]);
  assert.deepEqual(seqs.map((r) => [r.record_id, r.seq]), [['m1', 3], ['m2', 2]]);
  // Reading what changed after a mark gives the later writes only.
  const later = await rows(db, fresh.owner,
    `select record_id from public.salon_records where business_id = $1 and change_seq > 2`, [fresh.businessId]);
  assert.deepEqual(later.map((r) => r.record_id), ['m1']);

  await assert.rejects(mark(other.owner, fresh.businessId), /erişim yetkiniz yok/);
});
