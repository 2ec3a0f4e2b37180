// Clinical record writes follow the program's clinical operations: the writer's branches, and for a login
// that does not see every staff member's records, his own staff member on the record, a surgery's assistant
// and every new care entry of a hospital stay.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase, registerBusiness, addMember, rpc } from './sql_fixture.js';
import { clinicalKinds } from './clinical_kinds.js';

const CLINICAL = clinicalKinds();

let db;
let c; // a clinic whose staff member "staff-a" works in branch-a and "staff-b" in branch-b

before(async () => {
  db = await openDatabase(undefined);
  c = await registerBusiness(db, 'Klinik Yetki');
  c.write = (uid, type, id, payload, expected = 0) =>
    rpc(db, uid, 'upsert_salon_record', {
      p_business_id: c.businessId, p_entity_type: type, p_record_id: id, p_expected_version: expected,
      p_payload: { id, ...payload }, p_checksum: `sum-${id}-${expected}`, p_device_id: 'd1', p_deleted: false,
    });
  await c.write(c.owner, 'staff', 'staff-a', { branchIds: ['branch-a'] });
  await c.write(c.owner, 'staff', 'staff-b', { branchIds: ['branch-b'] });
});
after(async () => db?.close());

const member = (permissions) => addMember(db, c.businessId, { permissions, linkedStaffId: 'staff-a' });
const own = { branchId: 'branch-a', staffId: 'staff-a' };

test('clinical writes: every kind follows the writer\'s branches and staff member', async () => {
  const vet = await member(['appointmentsManage']);
  const allStaff = await member(['appointmentsManage', 'appointmentsAllStaff']);
  const manager = await member(['appointmentsManage', 'staffManage']);
  const noRight = await member(['appointmentsView', 'appointmentsAllStaff', 'staffManage', 'stockManage']);
  const cases = [
    // [what, writer, payload, accepted]
    ['own record', vet, own, true],
    ['no staff member', vet, { branchId: 'branch-a', staffId: '  ' }, true],
    ['a colleague\'s record', vet, { branchId: 'branch-a', staffId: 'staff-b' }, false],
    ['own staff, another branch', vet, { branchId: 'branch-b', staffId: 'staff-a' }, false],
    ['a colleague\'s record, seeing all staff', allStaff, { branchId: 'branch-a', staffId: 'staff-b' }, true],
    ['another branch, seeing all staff', allStaff, { branchId: 'branch-b', staffId: 'staff-b' }, false],
    ['a colleague\'s record, managing staff', manager, { branchId: 'branch-a', staffId: 'staff-b' }, false],
    ['own staff in another branch, managing staff', manager, { branchId: 'branch-b', staffId: 'staff-a' }, true],
    ['without appointmentsManage', noRight, own, false],
  ];
  for (const type of CLINICAL) {
    for (const [what, writer, payload, accepted] of cases) {
      const id = `${type}-${what}`;
      const answer = await c.write(writer, type, id, payload);
      assert.equal(answer.ok, accepted, `${type}: ${what}`);
      if (!accepted) assert.match(answer.message, /^Bu kaydı değiştirme yetkiniz yok: /, `${type}: ${what}`);
    }
    // A stored record of a colleague, or without a staff member, is not his to change, not even into his own.
    await c.write(c.owner, type, `${type}-colleague`, { branchId: 'branch-a', staffId: 'staff-b' });
    await c.write(c.owner, type, `${type}-none`, { branchId: 'branch-a', staffId: '' });
    for (const id of [`${type}-colleague`, `${type}-none`])
      assert.equal((await c.write(vet, type, id, own, 1)).ok, false, `${type}: stored ${id}`);
    assert.equal((await c.write(allStaff, type, `${type}-colleague`, own, 1)).ok, true, `${type}: seeing all staff`);
    // The owner writes anything.
    assert.equal((await c.write(c.owner, type, `${type}-owner`, { branchId: 'branch-b', staffId: 'staff-b' })).ok,
      true, `${type}: owner`);
  }
});

test('clinical writes: a surgery\'s assistant and a stay\'s new care entries are the writer\'s own', async () => {
  const vet = await member(['appointmentsManage']);
  const allStaff = await member(['appointmentsManage', 'appointmentsAllStaff']);
  const surgery = (assistantStaffId) => ({ ...own, assistantStaffId });
  assert.equal((await c.write(vet, 'veterinarySurgeryRecords', 's-1', surgery('staff-b'))).ok, false);
  assert.equal((await c.write(vet, 'veterinarySurgeryRecords', 's-2', surgery(''))).ok, true);
  assert.equal((await c.write(allStaff, 'veterinarySurgeryRecords', 's-3', surgery('staff-b'))).ok, true);

  // A colleague's entry written by someone who sees all staff stays; the vet adds his own beside it.
  const colleagueEntry = { id: 'care-1', staffId: 'staff-b', note: 'Serum' };
  const ownEntry = { id: 'care-2', staffId: 'staff-a', note: 'Mama' };
  assert.equal((await c.write(allStaff, 'veterinaryHospitalizations', 'h-1', { ...own, careEntries: [colleagueEntry] }))
    .ok, true);
  assert.equal((await c.write(vet, 'veterinaryHospitalizations', 'h-1',
    { ...own, careEntries: [ownEntry, colleagueEntry] }, 1)).ok, true);
  // A new entry, or a stored one changed, in a colleague's name is refused.
  for (const entries of [[{ id: 'care-3', staffId: 'staff-b', note: 'x' }, ownEntry, colleagueEntry],
    [ownEntry, { ...colleagueEntry, note: 'Değişti' }]]) {
    assert.equal((await c.write(vet, 'veterinaryHospitalizations', 'h-1', { ...own, careEntries: entries }, 2)).ok,
      false, JSON.stringify(entries));
  }
  assert.equal((await c.write(vet, 'veterinaryHospitalizations', 'h-2',
    { ...own, careEntries: [{ id: 'care-4', staffId: 'staff-b', note: 'x' }] })).ok, false);
});
