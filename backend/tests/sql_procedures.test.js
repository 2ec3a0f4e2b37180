import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase, registerBusiness, addMember, rpc, rows } from './sql_fixture.js';

let db;
let a;
let b;

before(async () => {
  db = await openDatabase(undefined);
  a = await registerBusiness(db, 'Patili Klinik');
  b = await registerBusiness(db, 'Minik Dostlar');
});
after(async () => db?.close());

const put = (uid, entity, id, expected, payload) =>
  rpc(db, uid, 'upsert_salon_record', {
    p_business_id: a.businessId, p_entity_type: entity, p_record_id: id, p_expected_version: expected,
    p_payload: payload, p_checksum: `c-${id}-${expected}`, p_device_id: 'd1', p_deleted: false,
  });

const versions = async () =>
  Object.fromEntries((await rows(db, a.owner,
    `select entity_type || '/' || record_id as key, version from public.salon_records where business_id = $1`,
    [a.businessId])).map((r) => [r.key, r.version]));

const change = (recordId, expectedVersion, payload) => ({ recordId, expectedVersion, payload, checksum: `x-${recordId}` });

const transfer = {
  id: 'tr1', status: 'requested', fromBranchId: 'branch-main', toBranchId: 'branch-2',
  lines: [{ stockItemId: 'item-1', quantity: 3, unitCostSnapshot: 1.5 }],
};
const balance = { id: 'bal-1', branchId: 'branch-main', stockItemId: 'item-1', quantity: 5 };

function ship(uid, overrides = {}) {
  return rpc(db, uid, 'apply_stock_transfer_transition_v2', {
    p_business_id: a.businessId,
    p_action: 'ship',
    p_transfer_id: 'tr1',
    p_expected_transfer_version: 1,
    p_transfer_payload: { ...transfer, status: 'inTransit' },
    p_transfer_checksum: 'tr-sum',
    p_balance_changes: [change('bal-1', 1, { ...balance, quantity: 2 })],
    p_movement_changes: [change('stock-transfer-out:tr1:item-1', 0, {
      id: 'stock-transfer-out:tr1:item-1', branchId: 'branch-main', stockItemId: 'item-1', type: 'stockOut', quantity: 3,
    })],
    p_stock_item_changes: [change('item-1', 1, { id: 'item-1', quantity: 8 })],
    p_device_id: 'd1',
    ...overrides,
  });
}

test('apply_stock_transfer_transition_v2 writes every record or none', async () => {
  await put(a.owner, 'stockTransfers', 'tr1', 0, transfer);
  await put(a.owner, 'branchStockBalances', 'bal-1', 0, balance);
  await put(a.owner, 'stockItems', 'item-1', 0, { id: 'item-1', quantity: 10 });
  const before = await versions();

  // A stale item version at the end undoes the transfer and the balance written before it.
  const stale = await ship(a.owner, { p_stock_item_changes: [change('item-1', 0, { id: 'item-1', quantity: 8 })] });
  assert.equal(stale.ok, false);
  assert.match(stale.message, /stockItems\/item-1/);
  assert.deepEqual(await versions(), before);

  for (const [overrides, text] of [
    [{ p_movement_changes: [change('stock-transfer-out:other:item-1', 0, {})] }, /değişiklik listesi/],
    [{ p_transfer_payload: { ...transfer, status: 'received' } }, /içeriği geçersiz/],
    [{ p_action: 'teleport' }, /Geçersiz/],
    [{ p_balance_changes: null }, /değişiklik listesi/],
  ]) {
    const answer = await ship(a.owner, overrides);
    assert.equal(answer.ok, false);
    assert.match(answer.message, text);
  }
  const clerk = await addMember(db, a.businessId, { permissions: ['stockView'] });
  assert.equal((await ship(clerk)).ok, false);
  await assert.rejects(ship(b.owner), /erişim yetkiniz yok/);
  assert.deepEqual(await versions(), before);

  const done = await ship(a.owner);
  assert.deepEqual(done, { ok: true, transfer_version: 2, checksum: 'tr-sum' });
  assert.deepEqual(await versions(), {
    'stockTransfers/tr1': 2, 'branchStockBalances/bal-1': 2, 'stockItems/item-1': 2,
    'stockMovements/stock-transfer-out:tr1:item-1': 1,
  });
  // Shipping twice is refused by the stored status even with the current version.
  const twice = await ship(a.owner, { p_expected_transfer_version: 2 });
  assert.equal(twice.ok, false);
  assert.match(twice.message, /durumu sunucuda değişmiş/);
});

test('current_announcements: published, unexpired, for everyone or the caller\'s business, newest first', async () => {
  await db.query(
    `insert into public.announcements (id, title, message, severity, show_on_login, business_id, is_published, published_at, expires_at) values
       ('old', 'Eski', 'm', 'info', false, null, true, now() - interval '2 days', null),
       ('new', 'Bakım', 'Gece bakım', 'warning', true, null, true, now() - interval '1 hour', null),
       ('mine', 'Size özel', 'm', 'success', false, $1, true, now() - interval '3 days', null),
       ('theirs', 'Onlara', 'm', 'info', false, $2, true, now(), null),
       ('draft', 'Taslak', 'm', 'info', false, null, false, now(), null),
       ('gone', 'Bitti', 'm', 'info', false, null, true, now() - interval '5 days', now() - interval '1 day'),
       ('later', 'Yarın', 'm', 'info', false, null, true, now() + interval '1 day', null)`,
    [a.businessId, b.businessId],
  );
  const list = await rpc(db, a.owner, 'current_announcements');
  assert.deepEqual(list.map((x) => x.id), ['new', 'old', 'mine']);
  assert.deepEqual(Object.keys(list[0]).sort(), ['id', 'message', 'published_at', 'severity', 'show_on_login', 'title']);
  assert.equal(list[0].show_on_login, true);
  assert.equal(list[0].severity, 'warning');
  assert.ok(!Number.isNaN(Date.parse(list[0].published_at)));
});

test('account deletion requests: one open request per user, cancel only while pending, each sees his own', async () => {
  const staff = await addMember(db, a.businessId, { permissions: ['appointmentsView'] });
  assert.deepEqual(await rpc(db, a.owner, 'current_account_deletion_request'), { exists: false });

  const made = await rpc(db, a.owner, 'request_current_account_deletion', { p_reason: '  Kapanıyoruz ' });
  assert.equal(made.ok, true);
  await assert.rejects(rpc(db, a.owner, 'request_current_account_deletion', { p_reason: '' }), /zaten bulunuyor/);

  const current = await rpc(db, a.owner, 'current_account_deletion_request');
  assert.equal(current.exists, true);
  assert.equal(current.status, 'pending');
  assert.equal(current.scope, 'business');
  assert.equal(current.reason, 'Kapanıyoruz');
  const days = (Date.parse(current.estimated_completion_at) - Date.parse(current.requested_at)) / 86400000;
  assert.equal(Math.round(days), 30);

  // Another user neither sees nor cancels it.
  assert.deepEqual(await rpc(db, staff, 'current_account_deletion_request'), { exists: false });
  await assert.rejects(rpc(db, staff, 'cancel_current_account_deletion_request'), /bulunamadı/);
  assert.equal((await rpc(db, staff, 'request_current_account_deletion', { p_reason: '' })).ok, true);
  assert.equal((await rpc(db, staff, 'current_account_deletion_request')).scope, 'account');

  assert.equal((await rpc(db, a.owner, 'cancel_current_account_deletion_request')).ok, true);
  assert.equal((await rpc(db, a.owner, 'current_account_deletion_request')).status, 'cancelled');
  await assert.rejects(rpc(db, a.owner, 'cancel_current_account_deletion_request'), /bulunamadı/);

  // A request under review cannot be cancelled by the user.
  await db.query(`update public.account_deletion_requests set status = 'processing' where auth_user_id = $1`, [staff]);
  await assert.rejects(rpc(db, staff, 'cancel_current_account_deletion_request'), /bulunamadı/);
  await assert.rejects(
    rpc(db, a.owner, 'request_current_account_deletion', { p_reason: 'x'.repeat(1001) }),
    /1000 karakter/,
  );
});
