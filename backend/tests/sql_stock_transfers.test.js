import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase, registerBusiness, addMember, rpc, rows } from './sql_fixture.js';

// Branches main, 2 and 3; one item with 10 in main and in branch 2. Records are
// put straight into the table, so the fixture does not depend on what the
// single-record procedure accepts.
let db;
let a;
let b;
let branch2;
let manager;
let viewer;

before(async () => {
  db = await openDatabase(undefined);
  a = await registerBusiness(db, 'Patili Klinik');
  b = await registerBusiness(db, 'Minik Dostlar');
  await seed('staff', 'staff-b2', { id: 'staff-b2', branchIds: ['branch-2'] });
  branch2 = await addMember(db, a.businessId, { permissions: ['stockView', 'stockManage'], linkedStaffId: 'staff-b2' });
  manager = await addMember(db, a.businessId, { permissions: ['stockManage', 'staffManage'] });
  viewer = await addMember(db, a.businessId, { permissions: ['stockView'] });
  await seed('stockItems', 'item-1', { id: 'item-1', quantity: 20, minimumLevel: 2, unitCost: 1.5 });
  await seed('stockItems', 'item-2', { id: 'item-2', quantity: 0 });
  for (const [branch, quantity] of [['branch-main', 10], ['branch-2', 10]]) {
    await seed('branchStockBalances', balanceId(branch), {
      id: balanceId(branch), branchId: branch, stockItemId: 'item-1', quantity, minimumLevel: 2,
    });
  }
});
after(async () => db?.close());

const balanceId = (branch, item = 'item-1') => `branch-stock-${branch}-${item}`;

async function seed(entity, id, payload) {
  await db.query(
    `insert into public.salon_records (business_id, entity_type, record_id, version, payload)
     values ($1, $2, $3, 1, $4::jsonb)
     on conflict (business_id, entity_type, record_id)
       do update set payload = excluded.payload, version = public.salon_records.version + 1`,
    [a.businessId, entity, id, typeof payload === 'string' ? payload : JSON.stringify(payload)],
  );
}

async function stored(entity, id) {
  const r = await db.query(
    `select version, payload from public.salon_records where business_id = $1 and entity_type = $2 and record_id = $3`,
    [a.businessId, entity, id],
  );
  return r.rows[0] ?? { version: 0, payload: null };
}

let serial = 0;
async function transfer(from, to, status = 'requested', lines = [{ stockItemId: 'item-1', quantity: 4 }]) {
  const id = `stock-transfer-${++serial}`;
  await seed('stockTransfers', id, { id, status, fromBranchId: from, toBranchId: to, lines, note: '' });
  return id;
}

// What the program sends for a step, from the stored records; `edit` changes
// it as an attacker would. Values "@raw:<text>" become that raw JSON text.
async function step(uid, action, id, edit = () => {}) {
  const t = await stored('stockTransfers', id);
  const ship = action === 'ship';
  const branch = ship ? t.payload.fromBranchId : t.payload.toBranchId;
  const args = {
    p_business_id: a.businessId, p_action: action, p_transfer_id: id, p_expected_transfer_version: t.version,
    p_transfer_payload: { ...t.payload, status: ship ? 'inTransit' : 'received' }, p_transfer_checksum: `sum-${id}`,
    p_balance_changes: [], p_movement_changes: [], p_stock_item_changes: [], p_device_id: 'd1',
  };
  for (const line of t.payload.lines) {
    const item = line.stockItemId;
    const delta = ship ? -Number(line.quantity) : Number(line.quantity);
    const bal = await stored('branchStockBalances', balanceId(branch, item));
    const itemRecord = await stored('stockItems', item);
    const movementId = `${ship ? 'stock-transfer-out' : 'stock-transfer-in'}:${id}:${item}`;
    args.p_balance_changes.push({
      recordId: balanceId(branch, item), expectedVersion: bal.version, checksum: 'c',
      payload: { id: balanceId(branch, item), branchId: branch, stockItemId: item,
                 quantity: (bal.payload?.quantity ?? 0) + delta, minimumLevel: 2 },
    });
    args.p_movement_changes.push({
      recordId: movementId, expectedVersion: 0, checksum: 'c',
      payload: { id: movementId, branchId: branch, stockItemId: item, type: ship ? 'stockOut' : 'stockIn',
                 quantity: line.quantity, unitCostSnapshot: 1.5 },
    });
    args.p_stock_item_changes.push({
      recordId: item, expectedVersion: itemRecord.version, checksum: 'c',
      payload: { ...itemRecord.payload, quantity: itemRecord.payload.quantity + delta },
    });
  }
  edit(args);
  for (const name of Object.keys(args)) {
    if (args[name] !== null && typeof args[name] === 'object') {
      args[name] = JSON.stringify(args[name]).replace(/"@raw:([^"]*)"/g, '$1');
    }
  }
  return rpc(db, uid, 'apply_stock_transfer_transition_v2', args);
}

const allVersions = async () =>
  (await rows(db, a.owner,
    `select entity_type || '/' || record_id || '@' || version as v from public.salon_records
     where business_id = $1 order by 1`, [a.businessId])).map((r) => r.v);

test('stock transfer steps: refused by rights, branch, state and content before anything is written', async () => {
  const mainTo3 = await transfer('branch-main', 'branch-3');
  const twoTo3 = await transfer('branch-2', 'branch-3');
  const mainTo3Shipped = await transfer('branch-main', 'branch-3', 'inTransit');
  const mainTo2 = await transfer('branch-main', 'branch-2');
  const twoTo3Shipped = await transfer('branch-2', 'branch-3', 'inTransit');
  const same = await transfer('branch-2', 'branch-2');
  const sameBlank = await transfer('', 'branch-main');
  const received = await transfer('branch-2', 'branch-3', 'received');
  const cancelled = await transfer('branch-2', 'branch-3', 'cancelled');
  const twoItems = await transfer('branch-2', 'branch-3', 'requested',
    [{ stockItemId: 'item-1', quantity: 1 }, { stockItemId: 'item-2', quantity: 1 }]);
  const mainTo2Shipped = await transfer('branch-main', 'branch-2', 'inTransit');
  const before = await allVersions();

  const cases = [
    // rights and branches
    ['no stockManage', viewer, 'ship', twoTo3, null, /Stok transferi yetkiniz yok/],
    ['branch-2 ships main -> 3', branch2, 'ship', mainTo3, null, /yetkiniz yok/],
    ['branch-2 receives main -> 3', branch2, 'receive', mainTo3Shipped, null, /yetkiniz yok/],
    ['branch-2 ships main -> 2 (the source is not his)', branch2, 'ship', mainTo2, null, /kaynak mağazasında sevk yetkiniz yok/],
    ['branch-2 receives 2 -> 3 (the target is not his)', branch2, 'receive', twoTo3Shipped, null, /hedef mağazasında teslim alma/],
    ['branch-2 sets a main balance', branch2, 'ship', twoTo3, (x) => {
      x.p_balance_changes[0].recordId = balanceId('branch-main');
      Object.assign(x.p_balance_changes[0].payload, { id: balanceId('branch-main'), branchId: 'branch-main', quantity: 1e9 });
    }, /değişiklik listesi geçersiz/],
    ['branch-2 takes the main balance over by its id', branch2, 'ship', twoTo3, (x) => {
      x.p_balance_changes[0].recordId = balanceId('branch-main');
      x.p_balance_changes[0].payload.id = balanceId('branch-main');
    }, /yetkiniz yok: branchStockBalances/],
    ['a movement in another branch', branch2, 'ship', twoTo3, (x) => {
      x.p_movement_changes[0].payload.branchId = 'branch-main';
    }, /değişiklik listesi geçersiz/],
    ['the route is changed to his own', branch2, 'ship', mainTo3, (x) => {
      x.p_transfer_payload.fromBranchId = 'branch-2';
    }, /uyuşmuyor/],
    ['the lines are changed', a.owner, 'ship', twoTo3, (x) => {
      x.p_transfer_payload.lines[0].quantity = 9;
    }, /uyuşmuyor/],
    ['an extra balance of another item', a.owner, 'ship', twoTo3, (x) => {
      x.p_balance_changes.push({ ...x.p_balance_changes[0], recordId: balanceId('branch-2', 'item-2'),
        payload: { ...x.p_balance_changes[0].payload, id: balanceId('branch-2', 'item-2'), stockItemId: 'item-2' } });
    }, /değişiklik listesi geçersiz/],
    ['a line without its balance', a.owner, 'ship', twoItems, (x) => {
      x.p_balance_changes.pop();
    }, /değişiklik listesi geçersiz/],
    ['one balance twice', a.owner, 'ship', twoItems, (x) => {
      x.p_balance_changes[1] = x.p_balance_changes[0];
    }, /değişiklik listesi geçersiz/],
    ['a movement of the wrong kind', a.owner, 'ship', twoTo3, (x) => {
      x.p_movement_changes[0].payload.type = 'stockIn';
    }, /değişiklik listesi geçersiz/],
    // a step moves its balance by its own lines only
    ['the balance set beyond the lines', branch2, 'ship', twoTo3, (x) => {
      x.p_balance_changes[0].payload.quantity = 1e9;
    }, /bakiyeyi yalnızca talepteki miktar kadar/],
    ['the balance kept while shipping', a.owner, 'ship', twoTo3, (x) => {
      x.p_balance_changes[0].payload.quantity = 10;
    }, /bakiyeyi yalnızca talepteki miktar kadar/],
    ['a movement of another quantity', branch2, 'ship', twoTo3, (x) => {
      x.p_movement_changes[0].payload.quantity = 1;
    }, /talepteki miktar kadar olmalıdır/],
    ['a second balance of the item in the branch', branch2, 'receive', mainTo2Shipped, (x) => {
      Object.assign(x.p_balance_changes[0], { recordId: 'bal-second', expectedVersion: 0 });
      Object.assign(x.p_balance_changes[0].payload, { id: 'bal-second', quantity: 4 });
    }, /stok bakiyesi zaten var/],
    ['a record whose content names another id', a.owner, 'ship', twoTo3, (x) => {
      x.p_stock_item_changes[0].payload.id = 'item-2';
    }, /değişiklik listesi geçersiz/],
    // the transfer's own states
    ['receive before ship', a.owner, 'receive', twoTo3, null, /durumu sunucuda değişmiş/],
    ['ship twice', a.owner, 'ship', twoTo3Shipped, null, /durumu sunucuda değişmiş/],
    ['ship a received transfer', a.owner, 'ship', received, null, /durumu sunucuda değişmiş/],
    ['receive a received transfer', a.owner, 'receive', received, null, /durumu sunucuda değişmiş/],
    ['ship a cancelled transfer', a.owner, 'ship', cancelled, null, /durumu sunucuda değişmiş/],
    ['to the same branch', a.owner, 'ship', same, null, /farklı olmalıdır/],
    ['blank source is the main branch', a.owner, 'ship', sameBlank, null, /farklı olmalıdır/],
    ['a transfer the server never had', a.owner, 'ship', twoTo3, (x) => {
      x.p_transfer_id = 'stock-transfer-new';
      x.p_transfer_payload.id = 'stock-transfer-new';
      x.p_expected_transfer_version = 0;
    }, /bulunamadı/],
    ['an empty transfer', a.owner, 'ship', twoTo3, (x) => {
      x.p_transfer_payload.lines = [];
    }, /içeriği geçersiz/],
    // oversize and malformed input answers, it does not fail
    ['lines that are no list', a.owner, 'ship', twoTo3, (x) => {
      x.p_transfer_payload.lines = 'NaN';
    }, /içeriği geçersiz/],
    ['changes that are no list', a.owner, 'ship', twoTo3, (x) => {
      x.p_balance_changes = { recordId: balanceId('branch-2') };
    }, /değişiklik listesi geçersiz/],
    ['a huge transfer id', a.owner, 'ship', twoTo3, (x) => {
      x.p_transfer_id = 'x'.repeat(5000);
    }, /içeriği geçersiz/],
    ['a huge record id', a.owner, 'ship', twoTo3, (x) => {
      x.p_balance_changes[0].recordId = 'x'.repeat(5000);
    }, /değişiklik listesi geçersiz/],
    ['a version beyond integers', a.owner, 'ship', twoTo3, (x) => {
      x.p_balance_changes[0].expectedVersion = '@raw:1e400';
    }, /değişiklik listesi geçersiz/],
  ];

  // Every amount a step writes, with every malformed value.
  const places = {
    'balance quantity': (x, v) => { x.p_balance_changes[0].payload.quantity = v; },
    'balance minimum': (x, v) => { x.p_balance_changes[0].payload.minimumLevel = v; },
    'movement quantity': (x, v) => { x.p_movement_changes[0].payload.quantity = v; },
    'item quantity': (x, v) => { x.p_stock_item_changes[0].payload.quantity = v; },
  };
  const bad = [-5, 1e308, 'NaN', 'Infinity', '@raw:1e400', { value: 1 }, null];
  for (const [place, set] of Object.entries(places)) {
    for (const value of bad) {
      if (value === null && place === 'balance minimum') continue;  // an absent minimum is allowed
      cases.push([`${place} ${JSON.stringify(value)}`, a.owner, 'ship', twoTo3, (x) => set(x, value), /1\.000\.000\.000\.000/]);
    }
  }
  // Stored lines with such quantities are not shipped either.
  for (const value of [-5, 0, 1e308, 'NaN', 'Infinity', '@raw:1e400', { value: 1 }]) {
    const id = await transfer('branch-2', 'branch-3');
    const text = JSON.stringify({ id, status: 'requested', fromBranchId: 'branch-2', toBranchId: 'branch-3',
      lines: [{ stockItemId: 'item-1', quantity: value }] }).replace(/"@raw:([^"]*)"/g, '$1');
    await seed('stockTransfers', id, text);
    cases.push([`line quantity ${JSON.stringify(value)}`, a.owner, 'ship', id, (x) => {
      x.p_transfer_payload.lines[0].quantity = value;
      x.p_balance_changes[0].payload.quantity = 6;
      x.p_stock_item_changes[0].payload.quantity = 16;
    }, /Talep miktarı sıfırdan büyük/]);
  }
  const withSeededLines = await allVersions();

  for (const [what, uid, action, id, edit, text] of cases) {
    const answer = await step(uid, action, id, edit ?? undefined);
    assert.equal(answer.ok, false, what);
    assert.match(answer.message, text, what);
  }
  await assert.rejects(step(b.owner, 'ship', twoTo3), /erişim yetkiniz yok/);
  assert.deepEqual(await allVersions(), withSeededLines);
  assert.ok(before.every((v) => withSeededLines.includes(v)));
});

test('stock transfer steps: each login moves stock for his own branches, and a transfer runs once', async () => {
  const quantity = async (branch) => (await stored('branchStockBalances', balanceId(branch))).payload?.quantity ?? 0;
  const start = { main: await quantity('branch-main'), two: await quantity('branch-2'), three: await quantity('branch-3') };

  // Branch 2 ships its own stock to branch 3; the owner receives it there.
  const twoTo3 = await transfer('branch-2', 'branch-3', 'requested', [{ stockItemId: 'item-1', quantity: 4 }]);
  assert.equal((await step(branch2, 'ship', twoTo3)).ok, true);
  assert.equal((await stored('stockTransfers', twoTo3)).payload.status, 'inTransit');
  assert.equal(await quantity('branch-2'), start.two - 4);
  assert.equal((await stored('stockMovements', `stock-transfer-out:${twoTo3}:item-1`)).payload.type, 'stockOut');
  assert.equal((await step(a.owner, 'receive', twoTo3)).ok, true);
  assert.equal(await quantity('branch-3'), start.three + 4);
  assert.equal((await step(a.owner, 'receive', twoTo3)).ok, false);

  // Main ships to branch 2, a staff manager for it; branch 2 receives.
  const mainTo2 = await transfer('branch-main', 'branch-2', 'requested', [{ stockItemId: 'item-1', quantity: 10 }]);
  assert.equal((await step(manager, 'ship', mainTo2)).ok, true);
  assert.equal(await quantity('branch-main'), start.main - 10);
  assert.equal((await step(branch2, 'receive', mainTo2)).ok, true);
  assert.equal(await quantity('branch-2'), start.two - 4 + 10);
  assert.equal((await stored('stockTransfers', mainTo2)).payload.status, 'received');
});
