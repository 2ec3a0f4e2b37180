// Reads follow the reader's rights: record rows, profiles, the snapshot, the change mark and the
// branches a login works in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase, registerBusiness, addMember, rpc, rows } from './sql_fixture.js';

let db;
let c; // the clinic

// Rows straight into the table, as any earlier write left them.
async function put(businessId, type, id, payload, { deleted = false } = {}) {
  await db.query(
    `insert into public.salon_records (business_id, entity_type, record_id, version, payload, checksum, deleted_at)
     values ($1, $2, $3, 1, $4, 'x', case when $5 then now() end)
     on conflict (business_id, entity_type, record_id)
     do update set payload = excluded.payload, version = public.salon_records.version + 1,
                   deleted_at = excluded.deleted_at`,
    [businessId, type, id, JSON.stringify({ id, ...payload }), deleted],
  );
}

const ALL_KEYS = [
  ['staff', 'staff-a', { branchIds: ['branch-a'] }],
  ['staff', 'staff-b', { branchIds: ['branch-b'] }],
  ['staff', 'staff-empty', { branchIds: [] }],
  ['branches', 'branch-main', {}],
  ['branches', 'branch-a', {}],
  ['branches', 'branch-b', {}],
  ['customers', 'cust-main', {}],
  ['customers', 'cust-a', { branchId: 'branch-a' }],
  ['customers', 'cust-b', { branchId: 'branch-b' }],
  ['services', 'svc-1', {}],
  ['settings', 'settings', {}],
  ['users', 'u-1', {}],
  ['appointments', 'ap-own', { branchId: 'branch-a', staffId: 'staff-a' }],
  ['appointments', 'ap-other', { branchId: 'branch-a', staffId: 'staff-b' }],
  ['appointments', 'ap-b', { branchId: 'branch-b', staffId: 'staff-b' }],
  ['veterinaryLabResults', 'lab-own', { branchId: 'branch-a', staffId: 'staff-a' }],
  ['veterinaryLabResults', 'lab-other', { branchId: 'branch-a', staffId: 'staff-b' }],
  ['cashEntries', 'cash-a', { branchId: 'branch-a' }],
  ['cashEntries', 'cash-b', { branchId: 'branch-b' }],
  ['loyaltyTransactions', 'loy-a', { customerId: 'cust-a' }],
  ['loyaltyTransactions', 'loy-b', { customerId: 'cust-b' }],
  ['reminderLogs', 'rem-own', { appointmentId: 'ap-own', customerId: 'cust-b' }],
  ['reminderLogs', 'rem-b', { appointmentId: 'ap-b', customerId: 'cust-b' }],
  ['stockTransfers', 'tr-ab', { fromBranchId: 'branch-a', toBranchId: 'branch-b' }],
  ['stockTransfers', 'tr-bm', { fromBranchId: 'branch-b', toBranchId: 'branch-main' }],
  ['staffLedgerEntries', 'led-own', { branchId: 'branch-a', staffId: 'staff-a' }],
  ['staffLedgerEntries', 'led-other', { branchId: 'branch-a', staffId: 'staff-b' }],
];

before(async () => {
  db = await openDatabase(undefined);
  c = await registerBusiness(db, 'Kapsam Klinik');
  for (const [type, id, payload] of ALL_KEYS) await put(c.businessId, type, id, payload);
  await put(c.businessId, 'staff', 'staff-gone', { branchIds: ['branch-main'] }, { deleted: true });
  // Another business's rows are never anyone's here.
  const other = await registerBusiness(db, 'Komşu Klinik');
  await put(other.businessId, 'customers', 'cust-a', { branchId: 'branch-a' });
});
after(async () => db?.close());

const visible = async (uid) =>
  (await rows(db, uid, `select entity_type || '/' || record_id as key from public.salon_records order by 1`))
    .map((r) => r.key)
    .filter((key) => key !== 'staff/staff-gone');

const keysOf = (...names) => names.sort();

test('record rows: each login reads what its permissions, branches and staff member allow', async () => {
  const staffReads = ['customersView', 'appointmentsView', 'cashView', 'engagementView', 'stockView',
    'staffFinanceView', 'staffView'];
  const ownBranch = ['staff/staff-a', 'branches/branch-a', 'customers/cust-a', 'services/svc-1',
    'appointments/ap-own', 'veterinaryLabResults/lab-own', 'cashEntries/cash-a', 'loyaltyTransactions/loy-a',
    'reminderLogs/rem-own', 'stockTransfers/tr-ab', 'staffLedgerEntries/led-own'];
  const cases = [
    ['no permission', { permissions: [] }, []],
    ['staff of branch-a', { permissions: staffReads }, ownBranch],
    ['staff of branch-a seeing every staff member', { permissions: [...staffReads, 'appointmentsAllStaff'] },
      [...ownBranch, 'appointments/ap-other', 'veterinaryLabResults/lab-other']],
    ['a manager role sees every ledger line of his branch', { role: 'Yönetici', permissions: ['staffFinanceView'] },
      ['staff/staff-a', 'staffLedgerEntries/led-other', 'staffLedgerEntries/led-own']],
    ['customers alone', { permissions: ['customersManage'] }, ['customers/cust-a']],
    ['settings alone', { permissions: ['settingsView'] }, ['settings/settings']],
    ['staff manager: whole types, every branch', { permissions: ['staffManage', 'customersView'] },
      ['branches/branch-a', 'branches/branch-b', 'branches/branch-main', 'customers/cust-a', 'customers/cust-b',
        'customers/cust-main', 'staff/staff-a', 'staff/staff-b', 'staff/staff-empty']],
    ['no staff member: the main branch', { permissions: ['customersView', 'stockView'], linkedStaffId: null },
      ['branches/branch-main', 'customers/cust-main', 'stockTransfers/tr-bm']],
    ['inactive login', { permissions: staffReads, active: false }, []],
  ];
  for (const [label, options, expected] of cases) {
    const uid = await addMember(db, c.businessId, { linkedStaffId: 'staff-a', ...options });
    assert.deepEqual(await visible(uid), keysOf(...expected), label);
  }
  const everything = await visible(c.owner);
  assert.deepEqual(everything, keysOf(...ALL_KEYS.map(([type, id]) => `${type}/${id}`)));
});

test('a login whose staff member is deleted or missing has no branch; an empty branch list is the main one', async () => {
  const context = (uid) => rpc(db, uid, 'current_user_context_v2', { p_product_code: 'veterinary' });
  const write = (uid, id, branchId) => rpc(db, uid, 'upsert_salon_record', {
    p_business_id: c.businessId, p_entity_type: 'customers', p_record_id: id, p_expected_version: 0,
    p_payload: { id, branchId }, p_checksum: 'x', p_device_id: 'd', p_deleted: false,
  });
  const rights = ['customersManage', 'stockView'];
  const mainReads = ['branches/branch-main', 'customers/cust-main', 'stockTransfers/tr-bm'];
  for (const [label, link, branches, reads] of [
    ['deleted staff member', 'staff-gone', [], []],
    ['staff member never written', 'staff-nobody', [], []],
    ['blank link counts as none', '  ', ['branch-main'], mainReads],
    ['empty branch list', 'staff-empty', ['branch-main'], mainReads],
    ['one branch', 'staff-b', ['branch-b'],
      ['branches/branch-b', 'customers/cust-b', 'stockTransfers/tr-ab', 'stockTransfers/tr-bm']],
  ]) {
    const uid = await addMember(db, c.businessId, { permissions: rights, linkedStaffId: link });
    assert.deepEqual((await context(uid)).branch_ids, branches, label);
    const read = (await visible(uid)).filter((key) => !key.startsWith('customers/w-'));
    assert.deepEqual(read, keysOf(...reads), label);
    const id = `w-${label.replace(/\W+/g, '-')}`;
    assert.equal((await write(uid, id, 'branch-main')).ok, branches.includes('branch-main'), `${label}: main write`);
  }
  // The owner has no staff member: the main branch, though he reads and writes everywhere.
  assert.deepEqual((await context(c.owner)).branch_ids, ['branch-main']);
});

test('profiles: one\'s own, and the whole business\'s for the owner and the managers of logins or staff', async () => {
  const profiles = async (uid) =>
    (await rows(db, uid, 'select auth_user_id from public.business_user_profiles')).map((r) => r.auth_user_id);
  const plain = await addMember(db, c.businessId, { permissions: ['customersView', 'cashManage', 'staffView'] });
  assert.deepEqual(await profiles(plain), [plain]);
  const inactive = await addMember(db, c.businessId, { permissions: ['usersManage'], active: false });
  assert.deepEqual(await profiles(inactive), [inactive]);
  const managers = [
    ['owner', c.owner],
    ['users manager', await addMember(db, c.businessId, { permissions: ['usersManage'] })],
    ['staff manager', await addMember(db, c.businessId, { permissions: ['staffManage'] })],
  ];
  const all = (await db.query('select auth_user_id from public.business_user_profiles where business_id = $1',
    [c.businessId])).rows.map((r) => r.auth_user_id).sort();
  for (const [label, uid] of managers) assert.deepEqual((await profiles(uid)).sort(), all, label);
});

test('the legacy snapshot is the owner\'s alone', async () => {
  await db.query(`insert into public.salon_snapshots (business_id, version, payload, checksum) values ($1, 1, '{}', 'x')
                  on conflict (business_id) do nothing`, [c.businessId]);
  const everyRight = (await db.query('select private.all_permissions() as p')).rows[0].p;
  const manager = await addMember(db, c.businessId, { role: 'Yönetici', permissions: everyRight });
  assert.equal((await rows(db, manager, 'select 1 from public.salon_snapshots')).length, 0);
  assert.equal((await rows(db, c.owner, 'select 1 from public.salon_snapshots')).length, 1);
});

test('the change mark moves only with writes the login may read', async () => {
  const fresh = await registerBusiness(db, 'İşaret Klinik');
  const seq = async (type, id) => Number((await db.query(
    'select change_seq from public.salon_records where business_id = $1 and entity_type = $2 and record_id = $3',
    [fresh.businessId, type, id])).rows[0].change_seq);
  await put(fresh.businessId, 'staff', 'staff-a', { branchIds: ['branch-a'] });
  await put(fresh.businessId, 'customers', 'c-a', { branchId: 'branch-a' });
  const staff = await addMember(db, fresh.businessId, { permissions: ['customersView'], linkedStaffId: 'staff-a' });
  const mark = async (uid) => Number(await rpc(db, uid, 'salon_record_change_mark', { p_business_id: fresh.businessId }));
  assert.equal(await mark(staff), await seq('customers', 'c-a'));
  await put(fresh.businessId, 'customers', 'c-b', { branchId: 'branch-b' });
  await put(fresh.businessId, 'cashEntries', 'cash-a', { branchId: 'branch-a' });
  assert.equal(await mark(staff), await seq('customers', 'c-a'));
  assert.ok(await mark(fresh.owner) >= await seq('cashEntries', 'cash-a'));
  await put(fresh.businessId, 'customers', 'c-a', { branchId: 'branch-a', name: 'changed' });
  assert.equal(await mark(staff), await seq('customers', 'c-a'));
  assert.ok(await mark(staff) > await seq('cashEntries', 'cash-a'));
  // A customer moved out of his branch is a write he no longer sees.
  await put(fresh.businessId, 'customers', 'c-a', { branchId: 'branch-b' });
  assert.equal(await mark(staff), 0);
  await assert.rejects(mark(c.owner), /erişim yetkiniz yok/);
});
