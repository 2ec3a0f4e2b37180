// The server knows every clinical kind of the program's table (src/core/persistence/clinical_kinds.h) as one: read and
// written under the appointment book's rights and the clinical staff rule, and no other collection so. A kind
// added to the table without its place in the migrations fails here; its writes are walked by
// sql_clinical_rights.test.js over the same list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase, registerBusiness, addMember, rows, WRITE_RULES } from './sql_fixture.js';
import { clinicalKinds, sharedCollections } from './clinical_kinds.js';

const CLINICAL_KINDS = clinicalKinds();
const SHARED_COLLECTIONS = sharedCollections();

let db;
let c;

before(async () => {
  db = await openDatabase(undefined);
  c = await registerBusiness(db, 'Klinik Türleri');
});
after(async () => db?.close());

const one = async (sql, params) => (await db.query(sql, params)).rows[0].v;

test('the table of clinical kinds reads: shared collections with the appointment book\'s rights', () => {
  assert.ok(CLINICAL_KINDS.length >= 8, CLINICAL_KINDS.join());
  const appointments = SHARED_COLLECTIONS.find((info) => info.key === 'appointments');
  for (const kind of CLINICAL_KINDS) {
    const info = SHARED_COLLECTIONS.find((shared) => shared.key === kind);
    assert.deepEqual(info, { ...appointments, key: kind }, kind);
  }
});

test('the write rules the record suites walk list every clinical kind', () => {
  const permission = WRITE_RULES.find(([type]) => type === 'appointments')[1];
  const walked = WRITE_RULES.filter((rule) => rule[1] === permission && rule[0] !== 'appointments').map(([type]) => type);
  assert.deepEqual(walked.sort(), [...CLINICAL_KINDS].sort());
});

test('the server\'s rights name every clinical kind, and only those, as clinical', async () => {
  const types = [...SHARED_COLLECTIONS.map((info) => info.key), 'settings'];
  for (const type of types) {
    assert.equal(await one('select private.clinical_entity($1) as v', [type]), CLINICAL_KINDS.includes(type), type);
  }
  const write = (type) => one('select private.record_write_permission($1) as v', [type]);
  const read = (type) => one('select private.record_read_permissions($1) as v', [type]);
  for (const kind of CLINICAL_KINDS) {
    assert.equal(await write(kind), await write('appointments'), kind);
    assert.deepEqual(await read(kind), await read('appointments'), kind);
  }
});

test('a login reads the records of every clinical kind of his own staff member, or of all with the right', async () => {
  const put = (type, id, payload) => db.query(
    `insert into public.salon_records (business_id, entity_type, record_id, version, payload, checksum)
     values ($1, $2, $3, 1, $4, 'x')`, [c.businessId, type, id, JSON.stringify({ id, ...payload })]);
  await put('staff', 'staff-a', { branchIds: ['branch-a'] });
  for (const kind of CLINICAL_KINDS) {
    await put(kind, `${kind}-own`, { branchId: 'branch-a', staffId: 'staff-a' });
    await put(kind, `${kind}-colleague`, { branchId: 'branch-a', staffId: 'staff-b' });
    await put(kind, `${kind}-elsewhere`, { branchId: 'branch-b', staffId: 'staff-a' });
  }
  const vet = await addMember(db, c.businessId, { permissions: ['appointmentsView'], linkedStaffId: 'staff-a' });
  const allStaff = await addMember(db, c.businessId,
    { permissions: ['appointmentsView', 'appointmentsAllStaff'], linkedStaffId: 'staff-a' });
  const noRight = await addMember(db, c.businessId, { permissions: ['customersView'], linkedStaffId: 'staff-a' });
  const read = async (uid, kind) => (await rows(db, uid,
    'select record_id from public.salon_records where entity_type = $1 order by record_id', [kind]))
    .map((r) => r.record_id);
  for (const kind of CLINICAL_KINDS) {
    assert.deepEqual(await read(vet, kind), [`${kind}-own`], kind);
    assert.deepEqual(await read(allStaff, kind), [`${kind}-colleague`, `${kind}-own`], kind);
    assert.deepEqual(await read(noRight, kind), [], kind);
    assert.equal((await read(c.owner, kind)).length, 3, kind);
  }
});
