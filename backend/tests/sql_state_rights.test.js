import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase, registerBusiness, addMember, rpc, rows } from './sql_fixture.js';

let db;
let c;

before(async () => {
  db = await openDatabase(undefined);
  c = await registerBusiness(db, 'Adisyon Klinik');
  // Every login below is staff member "staff-a" of the main branch; the appointment went to staff-b.
  await write(c.owner, 'staff', 'staff-a', { branchIds: ['branch-main'] });
  await write(c.owner, 'appointments', 'ap-b', { branchId: 'branch-main', staffId: 'staff-b', status: 'completed' });
});
after(async () => db?.close());

let serial = 0;
function write(uid, type, id, payload, expected = 0, deleted = false) {
  return rpc(db, uid, 'upsert_salon_record', {
    p_business_id: c.businessId, p_entity_type: type, p_record_id: id, p_expected_version: expected,
    p_payload: { id, ...payload }, p_checksum: `sum-${serial++}`, p_device_id: 'd1', p_deleted: deleted,
  });
}

const member = (permissions, role = 'Personel') =>
  addMember(db, c.businessId, { permissions, role, linkedStaffId: 'staff-a' });

const line = { id: 'line-1', type: 'service', name: 'Muayene', quantity: 1, unitPrice: 100, staffId: 'staff-a' };
const payment = (id, amount) => ({ id, amount, paymentMethod: 'Nakit', paidAt: '2026-03-07T09:00:00.000' });
const paid = {
  branchId: 'branch-main', origin: 'ticket', status: 'paid', discountAmount: 0, stockApplied: true,
  payments: [payment('pay-1', 100)], refunds: [], lines: [line],
};
const partlyPaid = { ...paid, status: 'open', stockApplied: false, payments: [payment('pay-1', 40)] };
const directSale = { ...paid, origin: 'directSale' };
const uncollected = { ...paid, status: 'open', stockApplied: false, payments: [] };
const refund = { id: 'refund-1', amount: 100, paymentMethod: 'Nakit', reason: 'İade', isFullRefund: true };

test('upsert_salon_record: a collected ticket is corrected only with ticketsClosedEdit, deleted only with ticketsClosedDelete', async () => {
  // [case, stored ticket, new content (or "same"), deleted flag, the right it needs: null, "edit" or "delete"]
  const cases = [
    ['paid: price of a line', paid, { ...paid, lines: [{ ...line, unitPrice: 1 }] }, false, 'edit'],
    ['paid: a line removed', paid, { ...paid, lines: [] }, false, 'edit'],
    ['paid: discount', paid, { ...paid, discountAmount: 99 }, false, 'edit'],
    ['paid: a payment changed', paid, { ...paid, payments: [payment('pay-1', 1)] }, false, 'edit'],
    ['paid: a payment removed', paid, { ...paid, payments: [] }, false, 'edit'],
    // (with a line to pay for it: no one adds a payment past the total)
    ['paid: a payment added', paid,
      { ...paid, lines: [line, { ...line, id: 'line-2', unitPrice: 5 }], payments: [payment('pay-1', 100), payment('pay-2', 5)] },
      false, 'edit'],
    ['paid: reopened', paid, { ...paid, status: 'open' }, false, 'edit'],
    ['paid: cancelled without a refund', paid, { ...paid, status: 'cancelled' }, false, 'edit'],
    ['paid: refunded though no direct sale', paid, { ...paid, status: 'cancelled', refunds: [refund] }, false, 'refund'],
    ['paid: closing time moved', paid, { ...paid, closedAt: '2025-03-07T09:00:00.000' }, false, 'edit'],
    ['paid: payment method', paid, { ...paid, paymentMethod: 'Kredi Kartı' }, false, 'edit'],
    ['paid: stock flag cleared', paid, { ...paid, stockApplied: false }, false, 'edit'],
    ['paid: soft deletion', paid, { ...paid, status: 'cancelled', deletedAt: '2026-03-07T10:00:00.000' }, false, 'delete'],
    ['paid: deletion of the record', paid, 'same', true, 'delete'],
    ['paid: notes', paid, { ...paid, notes: 'Not' }, false, 'edit'],
    ['paid: another customer', paid, { ...paid, customerId: 'customer-9' }, false, 'edit'],
    ['paid: staff member of a line', paid,
      { ...paid, updatedAt: '2026-03-07T11:00:00.000', lines: [{ ...line, staffId: 'staff-b' }] }, false, 'edit'],
    ['paid: staff member of a line following its appointment', { ...paid, lines: [{ ...line, appointmentId: 'ap-b' }] },
      { ...paid, updatedAt: '2026-03-07T11:00:00.000', lines: [{ ...line, appointmentId: 'ap-b', staffId: 'staff-b' }] },
      false, null],
    ['paid: sent again unchanged', paid, 'same', false, null],
    ['stock applied, nothing paid: a line', { ...uncollected, stockApplied: true },
      { ...uncollected, stockApplied: true, lines: [] }, false, 'edit'],
    ['partly paid: a further payment closes it', partlyPaid,
      { ...partlyPaid, status: 'paid', stockApplied: true, payments: [payment('pay-1', 40), payment('pay-2', 60)] }, false, null],
    ['partly paid: discount before the rest is collected', partlyPaid, { ...partlyPaid, discountAmount: 10 }, false, null],
    ['partly paid: a line', partlyPaid, { ...partlyPaid, lines: [{ ...line, quantity: 5 }] }, false, 'edit'],
    ['partly paid: the payment taken back', partlyPaid, { ...partlyPaid, payments: [] }, false, 'edit'],
    ['direct sale: refunded', directSale, { ...directSale, status: 'cancelled', stockApplied: false, refunds: [refund] },
      false, null],
    ['direct sale: refunded above what was paid', directSale,
      { ...directSale, status: 'cancelled', stockApplied: false, refunds: [{ ...refund, amount: 100.5 }] }, false, 'overpaid'],
    ['direct sale: refund changed after the fact', { ...directSale, status: 'cancelled', refunds: [refund] },
      { ...directSale, status: 'cancelled', refunds: [{ ...refund, amount: 1 }] }, false, 'refunds'],
    ['nothing collected: lines', uncollected, { ...uncollected, lines: [{ ...line, unitPrice: 1 }] }, false, null],
    ['nothing collected: deletion', uncollected, 'same', true, null],
  ];
  const clerk = await member(['ticketsView', 'ticketsManage']);
  const editor = await member(['ticketsView', 'ticketsManage', 'ticketsClosedEdit']);
  const deleter = await member(['ticketsView', 'ticketsManage', 'ticketsClosedDelete']);
  const manager = await member(['ticketsView', 'ticketsManage'], 'Yönetici');
  // Refunds follow the refund of a direct sale whatever the rights.
  const texts = {
    edit: 'Tahsilat yapılmış adisyon düzenleme yetkiniz yok',
    delete: 'Tahsilat yapılmış adisyon silme yetkiniz yok',
    refund: 'İade yalnızca direkt satışa yapılabilir',
    overpaid: 'İade tutarı tahsil edilen tutarı aşamaz',
    refunds: 'Adisyonun iadeleri değiştirilemez; iade, tamamlanmış direkt satışa bir kez eklenir',
  };
  for (const [name, stored, next, deleted, needs] of cases) {
    for (const [who, uid, holds] of [
      ['clerk', clerk, []], ['editor', editor, ['edit']], ['deleter', deleter, ['delete']],
      ['manager', manager, ['edit', 'delete']], ['owner', c.owner, ['edit', 'delete']],
    ]) {
      const id = `ticket-${serial++}`;
      assert.equal((await write(c.owner, 'salesTickets', id, stored)).ok, true);
      const answer = await write(uid, 'salesTickets', id, next === 'same' ? stored : next, 1, deleted);
      if (needs === null || holds.includes(needs)) {
        assert.equal(answer.ok, true, `${name} by ${who}: ${answer.message}`);
      } else {
        assert.deepEqual(answer, { ok: false, message: `${texts[needs]}: salesTickets/${id}` }, `${name} by ${who}`);
        const [row] = await rows(db, c.owner, `select version, deleted_at from public.salon_records
          where business_id = $1 and entity_type = 'salesTickets' and record_id = $2`, [c.businessId, id]);
        assert.deepEqual(row, { version: 1, deleted_at: null }, `${name} by ${who}`);
      }
    }
  }
});

test('upsert_salon_record: a completed appointment leaves that status only with appointmentsCompletedEdit', async () => {
  const completed = { branchId: 'branch-main', staffId: 'staff-a', status: 'completed', price: 100 };
  const cases = [
    ['completed back to confirmed', completed, { ...completed, status: 'confirmed' }, false, true],
    ['completed to cancelled', completed, { ...completed, status: 'cancelled' }, false, true],
    ['completed and deleted', completed, completed, true, true],
    ['completed, its price corrected', completed, { ...completed, price: 80 }, false, 'price'],
    ['confirmed to completed', { ...completed, status: 'confirmed' }, completed, false, false],
    ['arrived back to confirmed', { ...completed, status: 'arrived' }, { ...completed, status: 'confirmed' }, false, false],
  ];
  const vet = await member(['appointmentsView', 'appointmentsManage']);
  const senior = await member(['appointmentsView', 'appointmentsManage', 'appointmentsCompletedEdit']);
  const manager = await member(['appointmentsView', 'appointmentsManage'], 'Yönetici');
  for (const [name, stored, next, deleted, needsRight] of cases) {
    for (const [who, uid, holds] of [['vet', vet, false], ['senior', senior, true], ['manager', manager, true]]) {
      const id = `appointment-${serial++}`;
      assert.equal((await write(c.owner, 'appointments', id, stored)).ok, true);
      const answer = await write(uid, 'appointments', id, next, 1, deleted);
      if (!needsRight || holds) {
        assert.equal(answer.ok, true, `${name} by ${who}: ${answer.message}`);
      } else {
        const text = needsRight === 'price' ? 'Tamamlanmış randevunun fiyatını düzenleme yetkiniz yok'
          : 'Tamamlanmış randevunun durumunu değiştirme yetkiniz yok';
        assert.deepEqual(answer, { ok: false, message: `${text}: appointments/${id}` }, `${name} by ${who}`);
      }
    }
  }
});
