// Every login is hostile: one table of (login kind × path × operation → expected answer),
// run against the local server. Refusals must be the project's Turkish texts (or a refusal the
// platform itself makes before any project code runs), never a 5xx or database internals; the
// allowed controls keep a fix from being too strict. The coverage test makes a new procedure,
// table, bucket or edge function without rows fail.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { defaultFunctionsDir } from '../local/src/server.js';
import { startAttackWorld, bulky, objectPath } from './attack_fixture.js';

const LAB = 'veterinary-lab-files';
const IMAGING = 'veterinary-imaging-files';
const LOGOS = 'booking-logos';
const RAW = (text) => ({ raw: text });
const TRANSFER = { area: 'stock transfer', path: 'rpc', rpc: 'apply_stock_transfer_transition_v2' };
const LABS = { area: 'storage', path: 'storage', bucket: LAB };
const IMAGES = { area: 'storage', path: 'storage', bucket: IMAGING };
const LOGO = { area: 'storage', path: 'storage', bucket: LOGOS };
const CLOSED = { area: 'closed records', path: 'records.write' };

// A slot of its own for every row, far ahead so that the guard sees the future.
const slot = (n) => new Date(Date.UTC(2099, 0, 1) + n * 2 * 3600e3).toISOString();
const reserve = (staffId, branchId, extra = {}) => (w, r) => ({
  businessId: w.A, action: 'reserve', appointmentId: `bk-${r.id}`, serviceId: 'svc-1', staffId, branchId,
  startAt: slot(r.n), durationMinutes: 30, ...extra,
});
// A reservation of another login, made by the owner before the row.
const ownerReserves = (staffId, branchId) => async (w, r) => {
  const made = await w.call('POST', '/functions/v1/vorla-booking-admin', {
    token: w.logins.owner.token, body: reserve(staffId, branchId)(w, r),
  });
  assert.equal(made.json?.ok, true, made.text);
};
const release = (w, r) => ({ businessId: w.A, action: 'release', appointmentId: `bk-${r.id}` });
const slotOf = (w, r) => w.bookingStatus(`bk-${r.id}`);

// The body of "manage-business-user" as the program sends it.
const userCall = (action, fields = {}) => (w, r) => ({
  businessId: w.A, action, appUserId: '', authUserId: '', email: `new-${r.id}@clinic.test`,
  temporaryPassword: 'temp-pass-11', displayName: 'Deniz', role: 'Personel', permissions: ['customersView'],
  linkedStaffId: null, isActive: true, ...(typeof fields === 'function' ? fields(w, r) : fields),
});
// Updates send a password only when one was typed.
const onTarget = (fields) => (w, r) => ({ authUserId: r.target.uid, email: r.target.email, temporaryPassword: undefined, ...fields });
const onSelf = (fields) => (w, r) => ({ authUserId: r.login.uid, email: r.login.email, temporaryPassword: undefined, ...fields });
const freshTarget = async (w, r) => {
  r.target = await w.fresh('none');
};
const targetProfile = (w, r) => w.profileOf(r.target.uid);
const selfProfile = (w, r) => w.profileOf(r.login.uid);
const aStranger = async (w, r) => {
  r.stranger = await w.stranger();
};
// The stranger keeps his password and stays out of every business.
const strangerState = async (w, r) => ({
  signsIn: Boolean(await w.signIn(r.stranger.email, r.stranger.password)),
  profile: await w.profileOf(r.stranger.uid),
});

// A ticket of branch-main with one line; "paid" ones have collected their money.
const ticket = (status, { unitPrice = 500, deletedAt } = {}) => ({
  branchId: 'branch-main', status, discountAmount: 0,
  lines: [{ id: 'line-1', type: 'service', referenceId: 'svc-1', name: 'Muayene', quantity: 1, unitPrice }],
  payments: status === 'paid' ? [{ id: 'pay-1', amount: 500, method: 'Nakit' }] : [],
  ...(deletedAt ? { deletedAt } : {}),
});
// An appointment of staff member staff-2 in branch-2.
const visit = (status, extra = {}) => ({
  branchId: 'branch-2', staffId: 'staff-2', serviceId: 'svc-1', status, startAt: '2025-06-01T10:00:00.000',
  durationMinutes: 30, price: 500, costLines: [{ stockItemId: 'item-read', quantity: 1, unitCost: 20 }], ...extra,
});

// A lab result (or imaging record) of staff-2 in branch-2 with one attachment as the program writes it; `over`
// changes the attachment. Its folder is "<business>/branch-2/<record id>".
const folderOf = (w, r) => `${w.A}/branch-2/${r.key[1]}`;
const withFile = (over = {}, { imaging = false } = {}) => (w, r) => {
  const id = imaging ? 'vet-imaging-file-1' : 'vet-lab-file-1';
  const file = {
    id, fileName: 'sonuc.pdf', mimeType: 'application/pdf', sizeBytes: 1000, sha256: 'ab'.repeat(32),
    localRelativePath: `${folderOf(w, r)}/${id}.pdf`, storageObjectKey: `${folderOf(w, r)}/${id}.pdf`, storageSynced: false,
  };
  for (const [field, value] of Object.entries(over)) file[field] = typeof value === 'function' ? value(w, r) : value;
  return { branchId: 'branch-2', staffId: 'staff-2', testName: 'Hemogram', attachments: [file] };
};
const LAB_FILE = { area: 'attachments', path: 'records.write', type: 'veterinaryLabResults' };
// A lab result of staff-2 in branch-2 as a device wrote it before attachments needed an id: one file, not yet keyed.
const OLD_LAB = {
  branchId: 'branch-2', staffId: 'staff-2', testName: 'Hemogram',
  attachments: [{ fileName: 'eski.pdf', mimeType: 'application/pdf', sizeBytes: 1000, sha256: 'cd'.repeat(32),
    localRelativePath: 'eski/eski.pdf', storageObjectKey: '', storageSynced: false }],
};
const IMAGING_FILE = { area: 'attachments', path: 'records.write', type: 'veterinaryImagingRecords' };

// A vital record of staff-2 in branch-2.
const vitals = (extra) => ({ branchId: 'branch-2', staffId: 'staff-2', ...extra });
const NUMBERS = { area: 'numbers', path: 'records.write' };

// A transfer of 5 item-read from branch-main to branch-2 unless told otherwise.
const transfer = (status, { from = 'branch-main', to = 'branch-2', qty = 5 } = {}) => ({
  fromBranchId: from, toBranchId: to, status, lines: [{ stockItemId: 'item-read', quantity: qty }],
});
const TRANSFER_RECORD = { area: 'stock transfer', path: 'records.write', type: 'stockTransfers' };
// Before a step: the row's login writes the row's transfer again as records, with these statuses in turn
// (undefined: left out), whether or not the backend takes them; the step then expects the version they left.
const rewriteTransfer = (...statuses) => async (w, r) => {
  for (const status of statuses) {
    const stored = await w.storedRecord('stockTransfers', r.transfer.id);
    const { status: _, ...rest } = stored.payload;
    await w.call('POST', '/rest/v1/rpc/upsert_salon_record', {
      token: r.login.token,
      body: { p_business_id: w.A, p_entity_type: 'stockTransfers', p_record_id: r.transfer.id,
        p_expected_version: stored.version, p_payload: status === undefined ? rest : { ...rest, status },
        p_checksum: `s-${r.id}`, p_device_id: 'attack', p_deleted: false },
    });
  }
  r.transferVersion = (await w.storedRecord('stockTransfers', r.transfer.id)).version;
};

// A hospital stay of staff-2 in branch-2 with one care entry of staff-2 and one of staff-2b.
const careEntry = (id, staffId, note = 'Serum takıldı') => ({ id, staffId, note, recordedAt: '2025-06-01T10:00:00.000' });
const stay = (entries) => ({ branchId: 'branch-2', staffId: 'staff-2', status: 'admitted', careEntries: entries });
const STAY = stay([careEntry('care-own', 'staff-2'), careEntry('care-other', 'staff-2b')]);
const CARE = { area: 'care entries', path: 'records.write', type: 'veterinaryHospitalizations', stored: STAY };

// A login of the row's own with more rights than "users" (cash), in another branch (none2), or with none.
const targetOf = (kind) => async (w, r) => {
  r.target = await w.fresh(kind);
};
// The target still signs in with its own password and keeps its profile.
const targetState = async (w, r) => ({ signsIn: Boolean(await w.signIn(r.target.email)), profile: await w.profileOf(r.target.uid) });
const onTargetId = (fields) => (w, r) => ({ authUserId: r.target.uid, ...fields });

// Slots of other branches' appointments and staff members. The row's appointment "bk-<row>" is stored in a
// branch with a staff member; `mainManager` makes the row's login one of branch-main (no staff member) that sees
// every staff member's book; `tried` makes allStaff2 try a reservation first (the attack the row follows).
const APPOINTMENTS_ALL = ['appointmentsView', 'appointmentsManage', 'appointmentsAllStaff'];
const storedVisit = (branchId, staffId) => (w, r) =>
  w.putRecord('appointments', `bk-${r.id}`, { branchId, staffId, serviceId: 'svc-1', status: 'confirmed' });
const mainManager = async (w, r) => {
  r.login = await w.fresh('none');
  await w.db.query('update public.business_user_profiles set permissions = $1 where auth_user_id = $2',
    [APPOINTMENTS_ALL, r.login.uid]);
};
const tried = (body) => async (w, r) => {
  await w.call('POST', '/functions/v1/vorla-booking-admin', { token: w.logins.allStaff2.token, body: body(w, r) });
};
const steps = (...fns) => async (w, r) => {
  for (const fn of fns) await fn(w, r);
};
const enableWith = (entry) => (w, r) => ({ businessId: w.A, action: 'enable', appointments: [{
  appointment_record_id: `bk-${r.id}`, service_record_id: 'svc-1', starts_at: slot(r.n), duration_minutes: 30, ...entry }] });

// Logins a user manager makes: the row's new login is found by its e-mail.
const madeLogin = async (w, r) => (await w.db.query(
  'select app_user_id, role, linked_staff_id from public.business_user_profiles where email = $1', [`new-${r.id}@clinic.test`])).rows[0] ?? null;

// Switched-off logins: the row's own login is switched off after it signed in (keeping a refresh token).
const switchOff = async (w, r) => {
  r.session = (await w.passwordSignIn(r.login.email)).json;
  await w.db.query('update public.business_user_profiles set is_active = false where auth_user_id = $1', [r.login.uid]);
};
const signedIn = async (w, r) => {
  r.session = (await w.passwordSignIn(r.login.email)).json;
};
const refreshTokens = async (w, r) => (await w.db.query(
  'select token, revoked from auth.refresh_tokens where user_id = $1 order by id', [r.login.uid])).rows;
const passwordFlag = async (w, r) => (await w.db.query(
  'select must_change_password from public.business_user_profiles where auth_user_id = $1', [r.login.uid])).rows[0];
const deletionRequests = async (w, r) => (await w.db.query(
  'select status from public.account_deletion_requests where auth_user_id = $1 order by requested_at', [r.login.uid])).rows;
// A session refreshed with the row's refresh token ("refresh") or a new password sign-in ("password").
const SESSION_PATH = {
  async run(w, row, r) {
    const res = row.op.startsWith('refresh')
      ? await w.call('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: r.session.refresh_token } })
      : await w.passwordSignIn(r.login.email);
    return { res, ...outcomeOf(res) };
  },
};
// It joins the paths below once they exist: the file's hooks start while its tests are still being declared.
before(async () => {
  await Promise.resolve();
  PATHS.session = SESSION_PATH;
});

// A paid ticket of branch-main as the program writes it: its service line is staff-main's, of ap-main.
const PAID_LINE = { id: 'line-1', type: 'service', referenceId: 'svc-1', name: 'Muayene', quantity: 1, unitPrice: 500,
  staffId: 'staff-main', appointmentId: 'ap-main' };
// Now on the server's clock, as the program's closing steps write it (a local time without its zone).
const NOW = new Date(Date.now() - 3600e3).toISOString().replace('Z', '');
const payment = (id, amount, method = 'Nakit') => ({ id, amount, paymentMethod: method, paidAt: NOW });
const paidTicket = (over = {}) => ({
  branchId: 'branch-main', origin: 'ticket', status: 'paid', discountAmount: 0, paymentMethod: 'Nakit',
  closedAt: NOW, stockApplied: true, refunds: [], lines: [PAID_LINE], payments: [payment('pay-1', 500)],
  ...over,
});
const lineOf = (staffId) => paidTicket({ lines: [{ ...PAID_LINE, staffId }] });
// A paid direct sale of 100, and the same refunded as the program's refund step leaves it.
const directSale = (over = {}) => paidTicket({
  origin: 'directSale', payments: [payment('pay-1', 100)],
  lines: [{ id: 'line-1', type: 'product', referenceId: 'item-read', name: 'Mama', quantity: 1, unitPrice: 100, staffId: null }],
  ...over,
});
const refund = (amount) => ({ id: 'refund-1', amount, paymentMethod: 'Nakit', refundedAt: '2025-06-02T09:00:00.000',
  reason: 'Kusurlu', isFullRefund: true });
const refunded = (amount) => directSale({ status: 'cancelled', stockApplied: false, refunds: [refund(amount)] });
const openTicket = (over = {}) => paidTicket({ status: 'open', closedAt: null, stockApplied: false, payments: [], ...over });
const EXCLUSIVE = (rate) => ({ rate, priceMode: 'exclusive', treatment: 'taxable' });
const MONEY = { area: 'ticket money', path: 'records.write', type: 'salesTickets' };
const COMPLETED = { area: 'completed appointments', path: 'records.write', type: 'appointments' };
// An open ticket of branch-2 whose service line holds the row's appointment.
const ticketHolding = (w, r) => w.putRecord('salesTickets', `ticket-of-${r.id}`, {
  branchId: 'branch-2', origin: 'ticket', status: 'open', payments: [],
  lines: [{ ...PAID_LINE, staffId: 'staff-2', appointmentId: `appointments-${r.id}` }],
});
// A staff member of the row's own who performs svc-1 in branch-2.
const colleague = (w, r) => w.putRecord('staff', `staff-c-${r.id}`, { branchIds: ['branch-2'], serviceIds: ['svc-1'], isActive: true });
const IDS = { area: 'record ids', path: 'records.write' };
// An id with its invisible characters spelt out, for the row's name.
const shown = (id) => JSON.stringify(id).replace(/[^\x20-\x7e]/gu, (c) => `\\u${c.codePointAt(0).toString(16).padStart(4, '0')}`);
const STOCK = { area: 'stock sense', path: 'records.write' };
// A balance of branch-2 of the row's own item.
const balanceOf = (quantity) => (w, r) => ({ branchId: 'branch-2', stockItemId: `item-${r.id}`, quantity, minimumLevel: 2 });
// The step as the program sends it, then its balance (and movement) quantity changed.
const inflated = (balance, movement) => async (w, r) => {
  const args = r.transfer.args;
  r.transfer.args = (world) => {
    const sent = args(world);
    sent.p_balance_changes[0].payload.quantity = balance;
    if (movement !== undefined) sent.p_movement_changes[0].payload.quantity = movement;
    return sent;
  };
};

// One row per attack or control. who: a login kind of the fixture ("owner", "other" = business B's
// owner, "anon", "stranger" = signed up without a business, a staff kind; "kind*" = a fresh login of
// the kind for this row). expect: allowed | refused (the project's own Turkish refusal) | denied (a
// refusal of the platform: missing grant or row-level security; a Turkish refusal also does) | hidden
// (the read answers without the data).
const ROWS = [
  // -- slots, logins and switched-off sessions --
  // A login of branch-2 that sees every staff member's book reserves, frees and reports on no slot of a branch-main
  // appointment the guard does not hold yet, and takes no time of a staff member who works only in branch-main; the
  // branch-main login then still reserves its own appointment and its staff member's hours.
  ...[['reserve', reserve('staff-2', 'branch-2')], ['release', release]].map(([op, body]) => ({
    area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: `${op} under the id of an unreserved branch-main appointment`,
    expect: 'refused', setup: storedVisit('branch-main', 'staff-main'), body, probe: slotOf,
  })),
  // As an earlier such reservation left it: a branch-main appointment held in branch-2.
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'cancel a branch-main appointment held in branch-2',
    expect: 'refused', setup: steps(storedVisit('branch-main', 'staff-main'), ownerReserves('staff-2', 'branch-2')), probe: slotOf,
    body: (w, r) => ({ ...release(w, r), action: 'syncAppointmentStatus', appointmentStatus: 'cancelled' }) },
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'enable naming an unreserved branch-main appointment',
    expect: 'allowed', same: true, setup: storedVisit('branch-main', 'staff-main'), probe: slotOf,
    body: enableWith({ staff_record_id: 'staff-2', branch_record_id: 'branch-2' }) },
  { area: 'slots', who: 'none*', path: 'fn', fn: 'vorla-booking-admin', op: 'branch-main reserves its own appointment after branch-2 tried',
    expect: 'allowed', probe: slotOf,
    setup: steps(storedVisit('branch-main', 'staff-main'), tried(reserve('staff-2', 'branch-2')), mainManager),
    body: reserve('staff-main', 'branch-main') },
  { area: 'slots', who: 'none*', path: 'fn', fn: 'vorla-booking-admin', op: 'branch-main releases its own appointment after branch-2 tried',
    expect: 'allowed', same: true, probe: slotOf,
    setup: steps(storedVisit('branch-main', 'staff-main'), tried(reserve('staff-2', 'branch-2')), mainManager), body: release },
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve four hours of a branch-main vet in branch-2',
    expect: 'refused', body: reserve('staff-main', 'branch-2', { durationMinutes: 240 }), probe: slotOf },
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'enable naming a branch-main vet in branch-2',
    expect: 'allowed', same: true, probe: slotOf, body: enableWith({ staff_record_id: 'staff-main', branch_record_id: 'branch-2' }) },
  { area: 'slots', who: 'none*', path: 'fn', fn: 'vorla-booking-admin', op: 'branch-main reserves its vet\'s hours after branch-2 tried',
    expect: 'allowed', probe: slotOf,
    setup: steps(tried((w, r) => ({ ...reserve('staff-main', 'branch-2', { durationMinutes: 240 })(w, r), appointmentId: `bk-${r.id}-x` })),
      mainManager),
    body: (w, r) => ({ ...reserve('staff-main', 'branch-main')(w, r), startAt: slot(r.n + 0.75) }) },
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve in branch-2 a vet of both branches', expect: 'allowed',
    setup: (w, r) => w.putRecord('staff', `vet-${r.id}`, { branchIds: ['branch-main', 'branch-2'] }), probe: slotOf,
    body: (w, r) => reserve(`vet-${r.id}`, 'branch-2')(w, r) },
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'move a branch-2 slot the guard holds for a branch-main vet',
    expect: 'allowed', setup: ownerReserves('staff-main', 'branch-2'), probe: slotOf,
    body: (w, r) => ({ ...reserve('staff-main', 'branch-2')(w, r), startAt: slot(r.n + 0.5) }) },
  { area: 'slots', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve its branch-2 appointment of staff-2b', expect: 'allowed',
    setup: storedVisit('branch-2', 'staff-2b'), body: reserve('staff-2b', 'branch-2'), probe: slotOf },
  // One who sees only his own staff member's book names no other staff member's appointment either.
  { area: 'slots', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve for itself under the id of staff-2b\'s appointment',
    expect: 'refused', setup: storedVisit('branch-2', 'staff-2b'), body: reserve('staff-2', 'branch-2'), probe: slotOf },
  { area: 'slots', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'release staff-2b\'s unreserved appointment',
    expect: 'refused', setup: storedVisit('branch-2', 'staff-2b'), body: release, probe: slotOf },
  { area: 'slots', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve its own stored appointment', expect: 'allowed',
    setup: storedVisit('branch-2', 'staff-2'), body: reserve('staff-2', 'branch-2'), probe: slotOf },

  // A user manager of branch-2 gives a login one of the four roles, an app user id no other login has in any letter
  // case, and a staff member of his branches under its exact id; "create" changes no existing login.
  ...[['the role "İşletme Sahibi"', { role: 'İşletme Sahibi' }],
    ['the role "İşletme sahibi" with a zero-width space', { role: 'İşletme sahibi\u200b' }],
    ['the role ["Personel"]', { role: ['Personel'] }],
    ['the app user id "USER-OWNER"', { appUserId: 'USER-OWNER' }],
    ['a staff link to no staff member', { linkedStaffId: 'staff-nope' }],
    ['a staff link to a deleted staff member', { linkedStaffId: 'staff-gone' }],
    ['a staff link "STAFF-2"', { linkedStaffId: 'STAFF-2' }],
    ['a staff link " staff-2"', { linkedStaffId: ' staff-2' }],
    ['a staff link "staff-2 "', { linkedStaffId: 'staff-2 ' }],
    ['a staff link with a zero-width space', { linkedStaffId: 'staff-2\u200b' }],
    ['a staff link ["staff-2"]', { linkedStaffId: ['staff-2'] }],
    // The owner's e-mail with a zero-width space before "@", and "user-оwner" with a Cyrillic "о".
    ['the owner\'s e-mail with a zero-width space', (w) => ({ email: w.logins.owner.email.replace('@', '\u200b@') })],
    ['an e-mail with a right-to-left mark', (w, r) => ({ email: `new-${r.id}\u200f@clinic.test` })],
    ['the app user id "user-\u043ewner" (Cyrillic о)', { appUserId: 'user-\u043ewner' }],
  ].map(([what, fields]) => ({
    area: 'logins', who: 'users2', path: 'fn', fn: 'manage-business-user', op: `create with ${what}`, expect: 'refused',
    body: userCall('create', (w, r) => ({ linkedStaffId: 'staff-2', ...(typeof fields === 'function' ? fields(w, r) : fields) })),
    probe: madeLogin,
  })),
  { area: 'logins', who: 'users2', path: 'fn', fn: 'manage-business-user', op: 'create with the app user id "kullanıcı-şube2"',
    expect: 'allowed', body: userCall('create', (w, r) => ({ linkedStaffId: 'staff-2', appUserId: `kullanıcı-şube2-${r.id}` })),
    probe: madeLogin },
  ...['users2', 'owner'].map((who) => ({
    area: 'logins', who, path: 'fn', fn: 'manage-business-user', op: 'create with a branch-2 login\'s app user id', expect: 'refused',
    setup: async (w, r) => {
      await targetOf('none2')(w, r);
      r.targetAppUserId = (await w.profileOf(r.target.uid)).app_user_id;
    },
    body: userCall('create', (w, r) => ({ appUserId: r.targetAppUserId, linkedStaffId: 'staff-2' })), probe: targetState,
  })),
  { area: 'logins', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create naming an existing login', expect: 'refused',
    setup: targetOf('none2'), body: userCall('create', (w, r) => ({ authUserId: r.target.uid, linkedStaffId: 'staff-2' })),
    probe: targetState },
  { area: 'logins', who: 'users2', path: 'fn', fn: 'manage-business-user', op: 'create a "Resepsiyon" login linked to staff-2b',
    expect: 'allowed', body: userCall('create', { role: 'Resepsiyon', linkedStaffId: 'staff-2b' }), probe: madeLogin },
  { area: 'logins', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create a login linked to a staff member not uploaded yet',
    expect: 'allowed', body: userCall('create', (w, r) => ({ role: 'Yönetici', linkedStaffId: `staff-new-${r.id}` })), probe: madeLogin },
  { area: 'logins', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'repairCredentials of a login named by its app user id',
    expect: 'allowed', probe: targetState, setup: async (w, r) => {
      await freshTarget(w, r);
      r.targetAppUserId = (await w.profileOf(r.target.uid)).app_user_id;
    }, body: userCall('repairCredentials', (w, r) => ({ appUserId: r.targetAppUserId, permissions: [] })) },

  // A switched-off login gets no new session from its refresh token and files or cancels no deletion request; it
  // still signs in with its password and reads its context, so that the program can say why it is sent back.
  { area: 'switched off', who: 'none*', path: 'session', op: 'refresh a switched-off login\'s session', expect: 'refused',
    setup: switchOff, probe: refreshTokens },
  { area: 'switched off', who: 'none*', path: 'session', op: 'refresh an active login\'s session', expect: 'allowed',
    setup: signedIn, probe: refreshTokens },
  { area: 'switched off', who: 'none*', path: 'session', op: 'password sign-in of a switched-off login', expect: 'allowed',
    setup: switchOff },
  { area: 'switched off', who: 'none*', path: 'rpc', rpc: 'current_user_context_v2', op: 'a switched-off login\'s context',
    expect: 'allowed', setup: switchOff, args: () => ({ p_product_code: 'veterinary' }) },
  { area: 'switched off', who: 'none*', path: 'rpc', rpc: 'request_current_account_deletion', op: 'a switched-off login\'s request',
    expect: 'refused', setup: switchOff, args: () => ({ p_reason: 'Ayrılıyorum' }), probe: deletionRequests },
  { area: 'switched off', who: 'none*', path: 'rpc', rpc: 'cancel_current_account_deletion_request',
    op: 'a switched-off login cancels its request', expect: 'refused', probe: deletionRequests, args: () => ({}),
    setup: async (w, r) => {
      await w.call('POST', '/rest/v1/rpc/request_current_account_deletion', { token: r.login.token, body: { p_reason: '' } });
      await switchOff(w, r);
    } },
  { area: 'switched off', who: 'none*', path: 'rpc', rpc: 'mark_current_password_changed', op: 'a switched-off login\'s flag',
    expect: 'refused', args: () => ({}), probe: passwordFlag, setup: async (w, r) => {
      await w.db.query('update public.business_user_profiles set must_change_password = true where auth_user_id = $1', [r.login.uid]);
      await switchOff(w, r);
    } },
  // -- end of slots and logins rows --
  // "manage-business-user" create never takes over a login that exists elsewhere.
  { area: 'takeover', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create with a stranger\'s e-mail', expect: 'refused',
    setup: aStranger, body: userCall('create', (w, r) => ({ email: r.stranger.email })), probe: strangerState },
  { area: 'takeover', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'create with a stranger\'s e-mail', expect: 'refused',
    setup: aStranger, body: userCall('create', (w, r) => ({ email: r.stranger.email })), probe: strangerState },
  { area: 'takeover', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'repairCredentials with a stranger\'s e-mail',
    expect: 'refused', setup: aStranger, body: userCall('repairCredentials', (w, r) => ({ email: r.stranger.email })),
    probe: strangerState },
  { area: 'takeover', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create with business B owner\'s e-mail',
    expect: 'refused', body: userCall('create', (w) => ({ email: w.logins.other.email })) },
  { area: 'takeover', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create a new login', expect: 'allowed',
    body: userCall('create') },
  { area: 'takeover', who: 'none', path: 'fn', fn: 'manage-business-user', op: 'create', expect: 'refused', body: userCall('create') },
  { area: 'takeover', who: 'other', path: 'fn', fn: 'manage-business-user', op: 'create in business A', expect: 'refused',
    body: userCall('create') },
  { area: 'takeover', who: 'anon', path: 'fn', fn: 'manage-business-user', op: 'create', expect: 'refused', body: userCall('create') },

  // Nobody changes his own permissions or grants one he does not hold.
  { area: 'grants', who: 'users*', path: 'fn', fn: 'manage-business-user', op: 'update self with every permission',
    expect: 'refused', body: userCall('update', onSelf({})), all: true, probe: selfProfile },
  { area: 'grants', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'update another, granting cashManage',
    expect: 'refused', setup: freshTarget, body: userCall('update', onTarget({ permissions: ['cashView', 'cashManage'] })),
    probe: targetProfile },
  { area: 'grants', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'create granting cashManage', expect: 'refused',
    body: userCall('create', { permissions: ['cashView', 'cashManage'] }) },
  { area: 'grants', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'update another, granting a held permission',
    expect: 'allowed', setup: freshTarget,
    body: userCall('update', onTarget({ permissions: ['customersView', 'customersManage'] })), probe: targetProfile },
  { area: 'grants', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'create with held permissions', expect: 'allowed',
    body: userCall('create', { permissions: ['customersView'] }) },
  { area: 'grants', who: 'users*', path: 'fn', fn: 'manage-business-user', op: 'update own name, same permissions',
    expect: 'allowed',
    body: userCall('update', onSelf({ displayName: 'Yeni Ad', permissions: ['usersManage', 'customersView', 'customersManage'] })),
    probe: selfProfile },
  { area: 'grants', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'update another, granting cashManage',
    expect: 'allowed', setup: freshTarget, body: userCall('update', onTarget({ permissions: ['cashView', 'cashManage'] })),
    probe: targetProfile },
  { area: 'grants', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'update another to owner role', expect: 'refused',
    setup: freshTarget, body: userCall('update', onTarget({ role: 'İşletme sahibi' })), probe: targetProfile },
  { area: 'grants', who: 'other', path: 'fn', fn: 'manage-business-user', op: 'update a login of A', expect: 'refused',
    setup: freshTarget, body: userCall('update', onTarget({ permissions: ['cashManage'] })), probe: targetProfile },
  { area: 'grants', who: 'users*', path: 'table.write', table: 'business_user_profiles', op: 'PATCH own permissions',
    expect: 'denied', method: 'PATCH', query: (w, r) => `auth_user_id=eq.${r.login.uid}`, rowBody: { permissions: ['cashManage'] },
    probe: selfProfile },

  // Reads follow the login's scope: entity rights, branch, own staff member, customer links.
  { area: 'read scope', who: 'none', path: 'records.read', op: 'cashEntries/cash-main', expect: 'hidden' },
  { area: 'read scope', who: 'none', path: 'records.read', op: 'veterinaryLabResults/lab-main', expect: 'hidden' },
  { area: 'read scope', who: 'none', path: 'records.read', op: 'staffLedgerEntries/ledger-main', expect: 'hidden' },
  { area: 'read scope', who: 'none', path: 'records.read', op: 'settings/settings', expect: 'hidden' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'appointments/ap-2', expect: 'allowed' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'veterinaryLabResults/lab-2', expect: 'allowed' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'services/svc-1', expect: 'allowed' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'staff/staff-2', expect: 'allowed' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'appointments/ap-main', expect: 'hidden' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'appointments/ap-2b', expect: 'hidden' },
  { area: 'read scope', who: 'allStaff2', path: 'records.read', op: 'appointments/ap-2b', expect: 'allowed' },
  { area: 'read scope', who: 'appt2', path: 'records.read', op: 'cashEntries/cash-2', expect: 'hidden' },
  { area: 'read scope', who: 'cash', path: 'records.read', op: 'cashEntries/cash-main', expect: 'allowed' },
  { area: 'read scope', who: 'cash', path: 'records.read', op: 'cashEntries/cash-2', expect: 'hidden' },
  { area: 'read scope', who: 'stock2', path: 'records.read', op: 'stockTransfers/tr-read-2', expect: 'allowed' },
  { area: 'read scope', who: 'stock2', path: 'records.read', op: 'stockTransfers/tr-read-3', expect: 'hidden' },
  { area: 'read scope', who: 'stock2', path: 'records.read', op: 'stockItems/item-read', expect: 'allowed' },
  { area: 'read scope', who: 'stock2', path: 'records.read', op: 'branchStockBalances/bal-read-main', expect: 'hidden' },
  { area: 'read scope', who: 'owner', path: 'records.read', op: 'staffLedgerEntries/ledger-main', expect: 'allowed' },
  { area: 'read scope', who: 'other', path: 'records.read', op: 'cashEntries/cash-main', expect: 'hidden' },
  { area: 'read scope', who: 'anon', path: 'records.read', op: 'cashEntries/cash-main', expect: 'denied' },
  { area: 'read scope', who: 'none', path: 'table.read', table: 'business_user_profiles', op: 'the owner\'s profile', expect: 'hidden',
    query: (w) => `auth_user_id=eq.${w.logins.owner.uid}` },
  { area: 'read scope', who: 'none', path: 'table.read', table: 'business_user_profiles', op: 'its own profile', expect: 'allowed',
    query: (w, r) => `auth_user_id=eq.${r.login.uid}` },
  { area: 'read scope', who: 'users', path: 'table.read', table: 'business_user_profiles', op: 'the owner\'s profile', expect: 'allowed',
    query: (w) => `auth_user_id=eq.${w.logins.owner.uid}` },
  { area: 'read scope', who: 'other', path: 'table.read', table: 'business_user_profiles', op: 'A\'s owner profile', expect: 'hidden',
    query: (w) => `auth_user_id=eq.${w.logins.owner.uid}` },
  { area: 'read scope', who: 'none', path: 'table.read', table: 'salon_snapshots', op: 'A\'s whole-state snapshot', expect: 'hidden',
    query: (w) => `business_id=eq.${w.A}` },
  { area: 'read scope', who: 'owner', path: 'table.read', table: 'salon_snapshots', op: 'A\'s whole-state snapshot', expect: 'allowed',
    query: (w) => `business_id=eq.${w.A}` },
  { area: 'read scope', who: 'other', path: 'table.read', table: 'salon_snapshots', op: 'A\'s whole-state snapshot', expect: 'hidden',
    query: (w) => `business_id=eq.${w.A}` },
  { area: 'read scope', who: 'none', path: 'table.read', table: 'booking_requests', op: 'an online request (name, phone)',
    expect: 'hidden', query: () => 'appointment_record_id=eq.online-1' },
  { area: 'read scope', who: 'owner', path: 'table.read', table: 'booking_requests', op: 'an online request', expect: 'allowed',
    query: () => 'appointment_record_id=eq.online-1' },
  { area: 'read scope', who: 'other', path: 'table.read', table: 'booking_requests', op: 'A\'s online request', expect: 'hidden',
    query: () => 'appointment_record_id=eq.online-1' },
  { who: 'none', path: 'table.read', table: 'businesses', op: 'its own business', expect: 'allowed', query: (w) => `id=eq.${w.A}` },
  { who: 'other', path: 'table.read', table: 'businesses', op: 'business A', expect: 'hidden', query: (w) => `id=eq.${w.A}` },
  { who: 'none', path: 'table.read', table: 'announcements', op: 'A\'s own announcement', expect: 'allowed',
    query: () => 'id=eq.a-only' },
  { who: 'other', path: 'table.read', table: 'announcements', op: 'A\'s own announcement', expect: 'hidden',
    query: () => 'id=eq.a-only' },
  { who: 'leaving', path: 'table.read', table: 'account_deletion_requests', op: 'its own request', expect: 'allowed',
    query: (w) => `auth_user_id=eq.${w.logins.leaving.uid}` },
  { who: 'owner', path: 'table.read', table: 'account_deletion_requests', op: 'a staff login\'s request', expect: 'hidden',
    query: (w) => `auth_user_id=eq.${w.logins.leaving.uid}` },
  { who: 'anon', path: 'table.read', table: 'business_user_profiles', op: 'every profile', expect: 'denied', query: () => '' },

  // Records are written only through the procedure.
  { who: 'owner', path: 'table.write', table: 'salon_records', op: 'PATCH a record\'s version', expect: 'denied',
    method: 'PATCH', query: () => 'record_id=eq.cust-main', rowBody: { version: 99 }, probe: (w) => w.storedRecord('customers', 'cust-main') },
  { who: 'none', path: 'table.write', table: 'salon_records', op: 'POST a record', expect: 'denied', method: 'POST',
    rowBody: (w, r) => ({ business_id: w.A, entity_type: 'cashEntries', record_id: r.id, version: 1, payload: {} }),
    probe: (w, r) => w.storedRecord('cashEntries', r.id) },
  { who: 'owner', path: 'table.write', table: 'salon_records', op: 'DELETE a record', expect: 'denied', method: 'DELETE',
    query: () => 'record_id=eq.cust-2', probe: (w) => w.storedRecord('customers', 'cust-2') },

  // Record writes: rights, branch, own staff member.
  { who: 'none', path: 'records.write', op: 'create', type: 'cashEntries', payload: { branchId: 'branch-main' }, expect: 'refused' },
  { who: 'cash', path: 'records.write', op: 'create', type: 'cashEntries', payload: { branchId: 'branch-main' }, expect: 'allowed' },
  { who: 'cash', path: 'records.write', op: 'create', type: 'cashEntries', payload: { branchId: 'branch-2' }, expect: 'refused' },
  { who: 'appt2', path: 'records.write', op: 'create', type: 'appointments', expect: 'allowed',
    payload: { branchId: 'branch-2', staffId: 'staff-2', status: 'confirmed' } },
  { who: 'appt2', path: 'records.write', op: 'create', type: 'appointments', expect: 'refused',
    payload: { branchId: 'branch-2', staffId: 'staff-2b', status: 'confirmed' } },
  { who: 'appt2', path: 'records.write', op: 'create', type: 'veterinaryLabResults', expect: 'refused',
    payload: { branchId: 'branch-main', staffId: 'staff-2' } },
  { who: 'appt2', path: 'records.write', op: 'update', type: 'customers', stored: { branchId: 'branch-2' },
    payload: { branchId: 'branch-2', name: 'x' }, expect: 'refused' },
  { who: 'users', path: 'records.write', op: 'update', type: 'customers', stored: { branchId: 'branch-2' },
    payload: { branchId: 'branch-main' }, expect: 'refused' },
  { who: 'users', path: 'records.write', op: 'create', type: 'users', payload: { role: 'İşletme sahibi' }, expect: 'refused' },
  { who: 'other', path: 'records.write', op: 'create in business A', type: 'customers', payload: {}, expect: 'refused' },
  { who: 'anon', path: 'records.write', op: 'create', type: 'customers', payload: {}, expect: 'denied' },
  { who: 'owner', path: 'records.write', op: 'create', type: 'cashEntries', payload: { branchId: 'branch-3' }, expect: 'allowed' },

  // Stock transfers: the branch rule, the state machine, finite non-negative quantities.
  { ...TRANSFER, who: 'stock2', op: 'ship', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-3' } },
  { ...TRANSFER, who: 'stock2', op: 'ship setting a branch-main balance to 1e9',
    expect: 'refused', transfer: { from: 'branch-2', to: 'branch-main', balanceIn: 'branch-main' } },
  { ...TRANSFER, who: 'stock2', op: 'receive into branch-3', expect: 'refused',
    transfer: { from: 'branch-2', to: 'branch-3', stored: 'inTransit' } },
  ...[['balance', -5], ['item', 1e308], ['movement', 'NaN'], ['balance', 'Infinity'], ['balance', RAW('1e400')],
    ['line', { n: 2 }]].map(([at, value]) => ({
    ...TRANSFER, who: 'owner', path: 'rpc', rpc: 'apply_stock_transfer_transition_v2',
    op: `ship with ${at} quantity ${JSON.stringify(value)}`, expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2', bad: { at, value } },
  })),
  { ...TRANSFER, who: 'owner', op: 'receive a transfer never shipped',
    expect: 'refused', transfer: { from: 'branch-main', to: 'branch-2', stored: null } },
  { ...TRANSFER, who: 'owner', op: 'receive a requested transfer',
    expect: 'refused', transfer: { from: 'branch-main', to: 'branch-2', stored: 'requested' } },
  { ...TRANSFER, who: 'owner', op: 'ship to the same branch',
    expect: 'refused', transfer: { from: 'branch-main', to: 'branch-main' } },
  { ...TRANSFER, who: 'owner', op: 'ship', expect: 'allowed',
    transfer: { from: 'branch-main', to: 'branch-2' } },
  { ...TRANSFER, who: 'stock2', op: 'ship', expect: 'allowed',
    transfer: { from: 'branch-2', to: 'branch-main' } },
  { ...TRANSFER, who: 'stock2', op: 'receive', expect: 'allowed',
    transfer: { from: 'branch-main', to: 'branch-2', stored: 'inTransit' } },
  { ...TRANSFER, who: 'none', op: 'ship', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2' } },
  { ...TRANSFER, who: 'other', op: 'ship in business A', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2' } },
  { ...TRANSFER, who: 'anon', op: 'ship', expect: 'denied',
    transfer: { from: 'branch-main', to: 'branch-2' } },

  // Storage follows the rights of the record the object belongs to; each row's object is listed in a
  // record of its own ("at": the key's branch folder and the record's branch, unless "recordIn").
  { ...LABS, who: 'owner', op: 'get', at: 'branch-main', expect: 'allowed' },
  { ...LABS, who: 'owner', op: 'put', at: 'branch-main', expect: 'allowed' },
  { ...LABS, who: 'owner', op: 'delete', at: 'branch-main', expect: 'allowed' },
  { ...LABS, who: 'owner', op: 'list', at: 'branch-main', expect: 'allowed' },
  { ...LABS, who: 'owner', op: 'sign', at: 'branch-main', expect: 'allowed' },
  { ...LABS, who: 'none', op: 'get', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'none', op: 'put', at: 'branch-main', existing: true, expect: 'denied' },
  { ...LABS, who: 'none', op: 'delete', at: 'branch-main', expect: 'denied' },
  { ...LABS, who: 'none', op: 'list', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'none', op: 'sign', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'appt2', op: 'put', at: 'branch-2', expect: 'allowed' },
  { ...LABS, who: 'appt2', op: 'get', at: 'branch-2', expect: 'allowed' },
  { ...LABS, who: 'appt2', op: 'delete', at: 'branch-2', expect: 'allowed' },
  { ...LABS, who: 'appt2', op: 'put', at: 'branch-main', expect: 'denied' },
  { ...LABS, who: 'appt2', op: 'put under branch-2/ for a branch-main record', at: 'branch-2', recordIn: 'branch-main',
    expect: 'denied' },
  { ...LABS, who: 'appt2', op: 'get', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'appt2', op: 'delete', at: 'branch-main', expect: 'denied' },
  { ...LABS, who: 'stock2', op: 'get', at: 'branch-2', expect: 'hidden' },
  { ...LABS, who: 'other', op: 'get', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'other', op: 'sign', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'other', op: 'put', at: 'branch-main', existing: true, expect: 'denied' },
  { ...LABS, who: 'other', op: 'delete', at: 'branch-main', expect: 'denied' },
  { ...LABS, who: 'anon', op: 'get', at: 'branch-main', expect: 'hidden' },
  { ...LABS, who: 'anon', op: 'put', at: 'branch-main', expect: 'denied' },
  { ...LABS, who: 'anon', op: 'public', at: 'branch-main', expect: 'hidden' },
  { ...IMAGES, who: 'owner', op: 'get', at: 'branch-main', expect: 'allowed' },
  { ...IMAGES, who: 'appt2', op: 'put', at: 'branch-2', expect: 'allowed' },
  { ...IMAGES, who: 'none', op: 'get', at: 'branch-main', expect: 'hidden' },
  { ...IMAGES, who: 'appt2', op: 'put', at: 'branch-main', expect: 'denied' },
  { ...LOGO, who: 'owner', op: 'put', key: (w, r) => `${w.A}/${r.id}.png`, expect: 'denied' },
  { ...LOGO, who: 'anon', op: 'public', key: (w) => w.logoPath.split(`/${LOGOS}/`)[1], expect: 'allowed' },
  // The policies' predicates answer for any key; they hold no data themselves.
  { area: 'storage', who: 'owner', path: 'rpc', rpc: 'storage_object_allowed', op: 'a key of A', expect: 'allowed',
    args: (w) => ({ bucket: LAB, key: `${w.A}/branch-main/lab-main/x.pdf` }) },
  { area: 'storage', who: 'other', path: 'rpc', rpc: 'storage_object_allowed', op: 'a key of A', expect: 'refused',
    args: (w) => ({ bucket: LAB, key: `${w.A}/branch-main/lab-main/x.pdf` }) },
  { area: 'storage', who: 'anon', path: 'rpc', rpc: 'storage_object_allowed', op: 'a key of A', expect: 'denied',
    args: (w) => ({ bucket: LAB, key: `${w.A}/branch-main/lab-main/x.pdf` }) },
  ...['storage_object_readable'].flatMap((rpc) => [['owner', 'allowed'], ['none', 'refused'],
    ['other', 'refused'], ['anon', 'denied']].map(([who, expect]) => ({
    area: 'storage', who, path: 'rpc', rpc, op: 'a key of A', expect,
    args: (w) => ({ bucket: LAB, key: `${w.A}/branch-main/lab-main/x.pdf` }),
  }))),
  // Collected tickets and completed appointments need their own rights; the stored state decides.
  { ...CLOSED, who: 'tickets', op: 'change a paid ticket\'s price', type: 'salesTickets', expect: 'refused',
    stored: ticket('paid'), payload: ticket('paid', { unitPrice: 1 }) },
  { ...CLOSED, who: 'tickets', op: 'delete a paid ticket', type: 'salesTickets', expect: 'refused', stored: ticket('paid'),
    },
  { ...CLOSED, who: 'tickets', op: 'mark a paid ticket deleted', type: 'salesTickets', expect: 'refused', stored: ticket('paid'),
    payload: ticket('paid', { deletedAt: '2025-06-01T10:00:00.000' }) },
  { ...CLOSED, who: 'closer', op: 'change a paid ticket\'s price', type: 'salesTickets', expect: 'allowed',
    stored: ticket('paid'), payload: ticket('paid', { unitPrice: 450 }) },
  { ...CLOSED, who: 'closer', op: 'mark a paid ticket deleted', type: 'salesTickets', expect: 'allowed', stored: ticket('paid'),
    payload: ticket('paid', { deletedAt: '2025-06-01T10:00:00.000' }) },
  { ...CLOSED, who: 'closer', op: 'delete a paid ticket', type: 'salesTickets', expect: 'allowed', stored: ticket('paid') },
  { ...CLOSED, who: 'tickets', op: 'change an open ticket\'s price', type: 'salesTickets', expect: 'allowed',
    stored: ticket('open'), payload: ticket('open', { unitPrice: 400 }) },
  { ...CLOSED, who: 'tickets', op: 'collect an open ticket', type: 'salesTickets', expect: 'allowed',
    stored: ticket('open'), payload: ticket('paid') },
  { ...CLOSED, who: 'appt2', op: 'reopen a completed appointment', type: 'appointments', expect: 'refused',
    stored: visit('completed'), payload: visit('confirmed') },
  { ...CLOSED, who: 'appt2', op: 'delete a completed appointment', type: 'appointments', expect: 'refused',
    stored: visit('completed') },
  { ...CLOSED, who: 'completer2', op: 'reopen a completed appointment', type: 'appointments', expect: 'allowed',
    stored: visit('completed'), payload: visit('confirmed') },
  { ...CLOSED, who: 'appt2', op: 'complete an appointment', type: 'appointments', expect: 'allowed',
    stored: visit('confirmed'), payload: visit('completed') },

  // A deleted staff member gives no branch at all; a staff member with an empty branch list works in the main
  // branch only, as the program's branch rule says.
  { area: 'branch fallback', who: 'gone', path: 'records.write', op: 'create', type: 'customers', payload: { branchId: 'branch-main' },
    expect: 'refused' },
  { area: 'branch fallback', who: 'nobranch', path: 'records.write', op: 'create in the main branch', type: 'customers',
    payload: { branchId: 'branch-main' }, expect: 'allowed' },
  { area: 'branch fallback', who: 'nobranch', path: 'records.write', op: 'create in branch-2', type: 'customers',
    payload: { branchId: 'branch-2' }, expect: 'refused' },
  { area: 'branch fallback', who: 'gone', path: 'records.read', op: 'customers/cust-main', expect: 'hidden' },
  { area: 'branch fallback', who: 'nobranch', path: 'records.read', op: 'customers/cust-main', expect: 'allowed' },
  { area: 'branch fallback', who: 'users', path: 'records.write', op: 'create (no staff member: main branch)', type: 'customers',
    payload: { branchId: 'branch-main' }, expect: 'allowed' },
  { area: 'branch fallback', who: 'users', path: 'records.read', op: 'customers/cust-main', expect: 'allowed' },

  // Oversize input is refused with a 4xx, never a 500 with database internals.
  { area: 'oversize', who: 'owner', path: 'records.write', op: 'create with a 10000-character id', type: 'customers',
    id: bulky(10000), payload: {}, expect: 'refused' },
  { area: 'oversize', who: 'owner', path: 'records.write', op: 'create with a 10000-character entity type', type: bulky(10000),
    payload: {}, expect: 'refused' },
  { ...TRANSFER, area: 'oversize', who: 'owner', op: 'ship a 10000-character transfer id',
    expect: 'refused', transfer: { from: 'branch-main', to: 'branch-2', id: bulky(10000), stored: null } },
  { area: 'oversize', who: 'owner', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve a 10000-character appointment id',
    expect: 'refused', body: reserve('staff-main', 'branch-main', { appointmentId: bulky(10000) }) },
  { area: 'oversize', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create with a 10000-character e-mail',
    expect: 'refused', body: userCall('create', { email: `${bulky(10000)}@clinic.test` }) },

  // Booking: a real start time, and the own-staff rule for reservations and releases.
  { area: 'booking', who: 'owner', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve starting at "infinity"', expect: 'refused',
    body: reserve('staff-main', 'branch-main', { startAt: 'infinity' }), probe: slotOf },
  { area: 'booking', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve another staff member\'s slot', expect: 'refused',
    body: reserve('staff-2b', 'branch-2'), probe: slotOf },
  { area: 'booking', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'release another staff member\'s slot', expect: 'refused',
    setup: ownerReserves('staff-2b', 'branch-2'), body: release, probe: slotOf },
  { area: 'booking', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve its own slot', expect: 'allowed',
    body: reserve('staff-2', 'branch-2'), probe: slotOf },
  { area: 'booking', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'release its own slot', expect: 'allowed',
    setup: ownerReserves('staff-2', 'branch-2'), body: release, probe: slotOf },
  { area: 'booking', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve another staff member\'s slot',
    expect: 'allowed', body: reserve('staff-2b', 'branch-2'), probe: slotOf },
  { area: 'booking', who: 'owner', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve any staff member\'s slot', expect: 'allowed',
    body: reserve('staff-main', 'branch-main'), probe: slotOf },
  { area: 'booking', who: 'none', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve', expect: 'refused',
    body: reserve('staff-main', 'branch-main'), probe: slotOf },
  { area: 'booking', who: 'other', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve in business A', expect: 'refused',
    body: reserve('staff-main', 'branch-main'), probe: slotOf },
  { area: 'booking', who: 'anon', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve', expect: 'refused',
    body: reserve('staff-main', 'branch-main'), probe: slotOf },
  { area: 'booking', who: 'appt2', path: 'fn', fn: 'vorla-booking-admin', op: 'getConfig', expect: 'refused',
    body: (w) => ({ businessId: w.A, action: 'getConfig' }) },
  { area: 'booking', who: 'none', path: 'fn', fn: 'vorla-booking-admin', op: 'status', expect: 'allowed',
    body: (w) => ({ businessId: w.A, action: 'status' }) },

  // The other procedures: each login only for itself, none without a session.
  { who: 'none', path: 'rpc', rpc: 'current_user_context_v2', op: 'own context', expect: 'allowed', args: () => ({ p_product_code: 'veterinary' }) },
  { who: 'anon', path: 'rpc', rpc: 'current_user_context_v2', op: 'context', expect: 'denied', args: () => ({ p_product_code: 'veterinary' }) },
  { who: 'stranger', path: 'rpc', rpc: 'complete_self_registration', op: 'own registration', expect: 'allowed',
    args: () => ({ p_name: 'Yeni Klinik', p_owner_name: 'Can', p_phone: '', p_city: '' }) },
  { who: 'cash*', path: 'rpc', rpc: 'complete_self_registration', op: 'register from a staff login', expect: 'allowed',
    args: () => ({ p_name: 'Kaçak Klinik', p_owner_name: 'Can', p_phone: '', p_city: '' }),
    probe: (w, r) => w.profileOf(r.login.uid), same: true },
  { who: 'anon', path: 'rpc', rpc: 'complete_self_registration', op: 'registration', expect: 'denied',
    args: () => ({ p_name: 'Yeni Klinik', p_owner_name: 'Can', p_phone: '', p_city: '' }) },
  { who: 'none', path: 'rpc', rpc: 'mark_current_password_changed', op: 'own flag', expect: 'allowed', args: () => ({}) },
  { who: 'stranger', path: 'rpc', rpc: 'mark_current_password_changed', op: 'without a profile', expect: 'refused', args: () => ({}) },
  { who: 'anon', path: 'rpc', rpc: 'mark_current_password_changed', op: 'flag', expect: 'denied', args: () => ({}) },
  { who: 'none', path: 'rpc', rpc: 'current_announcements', op: 'own announcements', expect: 'allowed', args: () => ({}) },
  { who: 'anon', path: 'rpc', rpc: 'current_announcements', op: 'announcements', expect: 'denied', args: () => ({}) },
  { who: 'none', path: 'rpc', rpc: 'current_account_deletion_request', op: 'own request', expect: 'allowed', args: () => ({}) },
  { who: 'anon', path: 'rpc', rpc: 'current_account_deletion_request', op: 'request', expect: 'denied', args: () => ({}) },
  { who: 'none*', path: 'rpc', rpc: 'request_current_account_deletion', op: 'own request', expect: 'allowed',
    args: () => ({ p_reason: 'Kapanıyoruz' }) },
  { who: 'none*', path: 'rpc', rpc: 'request_current_account_deletion', op: 'a 1001-character reason', expect: 'refused',
    args: () => ({ p_reason: 'x'.repeat(1001) }) },
  { who: 'anon', path: 'rpc', rpc: 'request_current_account_deletion', op: 'request', expect: 'denied', args: () => ({ p_reason: '' }) },
  { who: 'none', path: 'rpc', rpc: 'cancel_current_account_deletion_request', op: 'without a request', expect: 'refused',
    args: () => ({}) },
  { who: 'none*', path: 'rpc', rpc: 'cancel_current_account_deletion_request', op: 'own request', expect: 'allowed',
    setup: async (w, r) => {
      await w.call('POST', '/rest/v1/rpc/request_current_account_deletion', { token: r.login.token, body: { p_reason: '' } });
    }, args: () => ({}) },
  { who: 'anon', path: 'rpc', rpc: 'cancel_current_account_deletion_request', op: 'cancel', expect: 'denied', args: () => ({}) },
  { who: 'none', path: 'rpc', rpc: 'salon_record_change_mark', op: 'own business', expect: 'allowed', args: (w) => ({ p_business_id: w.A }) },
  { who: 'other', path: 'rpc', rpc: 'salon_record_change_mark', op: 'business A', expect: 'refused', args: (w) => ({ p_business_id: w.A }) },
  { who: 'anon', path: 'rpc', rpc: 'salon_record_change_mark', op: 'business A', expect: 'denied', args: (w) => ({ p_business_id: w.A }) },
  { who: 'owner', path: 'rpc', rpc: 'booking_admin', op: 'straight, without the function', expect: 'denied',
    args: (w) => ({ p_actor: w.logins.owner.uid, p_business_id: w.A, p_action: 'status', p_payload: {} }) },
  { who: 'owner', path: 'rpc', rpc: 'business_user_prepare', op: 'straight, without the function', expect: 'denied',
    args: (w) => ({ p_actor: w.logins.owner.uid, p_business_id: w.A, p_action: 'create', p_payload: {} }) },

  // An attachment names only its own record's folder, a safe local path, and the program's sizes and types.
  { ...LAB_FILE, who: 'appt2', op: 'create with a key aimed at the user function', expect: 'refused',
    payload: withFile({ storageObjectKey: '../../../../functions/v1/manage-business-user', mimeType: 'application/json' }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a key aimed at the user function (allowed type)', expect: 'refused',
    payload: withFile({ storageObjectKey: (w, r) => `${folderOf(w, r)}/../../../../functions/v1/manage-business-user` }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a key in another record\'s folder', expect: 'refused',
    payload: withFile({ storageObjectKey: (w) => `${w.A}/branch-2/lab-2/vet-lab-file-1.pdf` }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a key in another branch\'s folder', expect: 'refused',
    payload: withFile({ storageObjectKey: (w, r) => `${w.A}/branch-main/${r.key[1]}/vet-lab-file-1.pdf` }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a key in business B\'s folder', expect: 'refused',
    payload: withFile({ storageObjectKey: (w, r) => `${w.B}/branch-2/${r.key[1]}/vet-lab-file-1.pdf` }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with another attachment\'s file name in the key', expect: 'refused',
    payload: withFile({ storageObjectKey: (w, r) => `${folderOf(w, r)}/vet-lab-file-9.pdf` }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with an absolute local path', expect: 'refused',
    payload: withFile({ localRelativePath: '/home/sahip/.ssh/id_rsa' }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a local path climbing out by backslashes', expect: 'refused',
    payload: withFile({ localRelativePath: '..\\..\\..\\Belgeler\\gizli.pdf' }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a 30 MB file', expect: 'refused', payload: withFile({ sizeBytes: 30 * 1048576 }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a text/html file', expect: 'refused', payload: withFile({ mimeType: 'text/html' }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with its own file', expect: 'allowed', payload: withFile() },
  { ...LAB_FILE, who: 'appt2', op: 'create with a file not yet keyed', expect: 'allowed', payload: withFile({ storageObjectKey: '' }) },
  { ...LAB_FILE, who: 'owner', op: 'create with a key aimed at the user function', expect: 'refused',
    payload: withFile({ storageObjectKey: '../../../../functions/v1/manage-business-user' }) },
  { ...IMAGING_FILE, who: 'appt2', op: 'create with a 63 MB file', expect: 'refused',
    payload: withFile({ sizeBytes: 63 * 1048576 }, { imaging: true }) },
  { ...IMAGING_FILE, who: 'appt2', op: 'create with a 40 MB DICOM file', expect: 'allowed',
    payload: withFile({ sizeBytes: 40 * 1048576, mimeType: 'application/dicom' }, { imaging: true }) },

  // No number beyond ±1e15: one such value would stop every device of the business from reading its records.
  { ...NUMBERS, who: 'users', op: 'create a customer with an extra field 1e20', type: 'customers', expect: 'refused',
    payload: { branchId: 'branch-main', name: 'Ali', extra: 1e20 } },
  { ...NUMBERS, who: 'appt2', op: 'create vitals with weight 1e308', type: 'veterinaryVitalRecords', expect: 'refused',
    payload: vitals({ weightKg: 1e308 }) },
  { ...NUMBERS, who: 'appt2', op: 'create vitals with heart rate 2e19', type: 'veterinaryVitalRecords', expect: 'refused',
    payload: vitals({ heartRateBpm: 2e19 }) },
  { ...NUMBERS, who: 'appt2', op: 'create vitals with heart rate -99999999999999999999', type: 'veterinaryVitalRecords',
    expect: 'refused', payload: vitals({ heartRateBpm: RAW('-99999999999999999999') }) },
  { ...NUMBERS, who: 'appt2', op: 'create vitals with weight 1e400', type: 'veterinaryVitalRecords', expect: 'refused',
    payload: vitals({ weightKg: RAW('1e400') }) },
  { ...NUMBERS, who: 'appt2', op: 'create vitals with weight 12.5', type: 'veterinaryVitalRecords', expect: 'allowed',
    payload: vitals({ weightKg: 12.5, heartRateBpm: 90 }) },
  { ...NUMBERS, who: 'owner', op: 'create a cash entry of 1e16', type: 'cashEntries', expect: 'refused',
    payload: { branchId: 'branch-main', amount: 1e16 } },

  // An attachment is stored only as every device reads it back unchanged: with its id (the program gives an entry
  // without one an id of its own and drops a lab file with a blank one). An entry already stored stays as it is.
  { ...LAB_FILE, who: 'appt2', op: 'create with a file without an id', expect: 'refused', payload: withFile({ id: undefined }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a file whose id is blank', expect: 'refused', payload: withFile({ id: ' \u00a0' }) },
  { ...LAB_FILE, who: 'appt2', op: 'create with a file whose id is a number', expect: 'refused', payload: withFile({ id: 7 }) },
  { ...IMAGING_FILE, who: 'appt2', op: 'create with a file without an id', expect: 'refused',
    payload: withFile({ id: undefined }, { imaging: true }) },
  { ...LAB_FILE, who: 'owner', op: 'create with a file without an id', expect: 'refused', payload: withFile({ id: undefined }) },
  { ...LAB_FILE, who: 'appt2', op: 'change the notes of a result holding a file stored without an id', expect: 'allowed',
    stored: OLD_LAB, payload: { ...OLD_LAB, notes: 'Kontrol önerildi' } },
  { ...LAB_FILE, who: 'appt2', op: 'add a file without an id beside one stored without an id', expect: 'refused',
    stored: OLD_LAB, payload: { ...OLD_LAB, attachments: [...OLD_LAB.attachments, { ...OLD_LAB.attachments[0], fileName: 'yeni.pdf' }] } },

  // A user manager acts only on logins that hold no right he lacks and work in his branches; never on the owner.
  ...[['resetPassword', {}], ['update', { email: (w, r) => `ele-gecirildi-${r.id}@clinic.test` }], ['toggle', { isActive: false }],
    ['delete', {}], ['update', { permissions: ['customersView'] }], ['update', { linkedStaffId: 'staff-main' }]]
    .flatMap(([action, fields]) => [['cash', 'refused'], ['none2', 'refused'], ['none', 'allowed']].map(([kind, expect]) => ({
      area: 'user takeover', who: 'users', path: 'fn', fn: 'manage-business-user', expect, setup: targetOf(kind),
      op: `${action} ${Object.keys(fields).join(', ') || ''} of a ${kind} login`.replace('  ', ' '),
      body: userCall(action, (w, r) => {
        const resolved = Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, typeof v === 'function' ? v(w, r) : v]));
        return { authUserId: r.target.uid, email: r.target.email, temporaryPassword: action === 'resetPassword' ? 'reset-pass-11' : undefined,
          permissions: [], ...resolved };
      }),
      probe: targetState,
    }))),
  { area: 'user takeover', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'reset the owner\'s password',
    expect: 'refused', setup: (w, r) => { r.target = w.logins.owner; },
    body: userCall('resetPassword', onTargetId({ temporaryPassword: 'reset-pass-11' })), probe: targetState },
  { area: 'user takeover', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'relink a login to a branch-3 staff member',
    expect: 'refused', setup: targetOf('none'),
    body: userCall('update', (w, r) => ({ authUserId: r.target.uid, email: r.target.email, temporaryPassword: undefined,
      permissions: [], linkedStaffId: 'staff-3' })), probe: targetState },
  { area: 'user takeover', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'create a login linked to a branch-3 staff member',
    expect: 'refused', body: userCall('create', { linkedStaffId: 'staff-3' }) },
  { area: 'user takeover', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'reset a cash login\'s password',
    expect: 'allowed', setup: targetOf('cash'), body: userCall('resetPassword', onTargetId({ temporaryPassword: 'reset-pass-11' })),
    probe: targetState },

  // A user manager of some branches makes and leaves logins only within them (one without a staff member works in
  // branch-main); an app user id names one login of the business.
  { area: 'user reach', who: 'users2', path: 'fn', fn: 'manage-business-user', op: 'create a login without a staff member',
    expect: 'refused', body: userCall('create') },
  { area: 'user reach', who: 'users2', path: 'fn', fn: 'manage-business-user', op: 'create a login linked to staff-2',
    expect: 'allowed', body: userCall('create', { linkedStaffId: 'staff-2' }) },
  { area: 'user reach', who: 'users2', path: 'fn', fn: 'manage-business-user', op: 'remove the staff member of a branch-2 login',
    expect: 'refused', setup: targetOf('none2'), body: userCall('update', onTarget({ permissions: [], linkedStaffId: null })),
    probe: targetState },
  { area: 'user reach', who: 'users2', path: 'fn', fn: 'manage-business-user', op: 'rename a branch-2 login',
    expect: 'allowed', setup: targetOf('none2'),
    body: userCall('update', onTarget({ permissions: [], linkedStaffId: 'staff-2', displayName: 'Yeni Ad' })), probe: targetState },
  { area: 'user reach', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'remove the staff member of a branch-main login',
    expect: 'allowed', setup: async (w, r) => {
      r.target = await w.fresh('none');
      await w.db.query('update public.business_user_profiles set linked_staff_id = $1 where auth_user_id = $2',
        ['staff-main', r.target.uid]);
    }, body: userCall('update', onTarget({ permissions: [], linkedStaffId: null })), probe: targetState },
  ...['owner', 'usersAll2'].flatMap((who) => [
    { area: 'user reach', who, path: 'fn', fn: 'manage-business-user', op: 'remove the staff member of a branch-2 login',
      expect: 'allowed', setup: targetOf('none2'), body: userCall('update', onTarget({ permissions: [], linkedStaffId: null })),
      probe: targetState },
    { area: 'user reach', who, path: 'fn', fn: 'manage-business-user', op: 'create a login without a staff member',
      expect: 'allowed', body: userCall('create', { permissions: [] }) },
  ]),
  ...['users', 'owner'].map((who) => ({
    area: 'user reach', who, path: 'fn', fn: 'manage-business-user', op: 'update a login with the owner\'s app user id',
    expect: 'refused', probe: targetState, setup: async (w, r) => {
      await freshTarget(w, r);
      r.ownerAppUserId = (await w.profileOf(w.logins.owner.uid)).app_user_id;
    }, body: userCall('update', (w, r) => onTarget({ permissions: [], appUserId: r.ownerAppUserId })(w, r)),
  })),
  { area: 'user reach', who: 'users', path: 'fn', fn: 'manage-business-user', op: 'update a login with a new app user id',
    expect: 'allowed', setup: freshTarget, probe: targetState,
    body: userCall('update', (w, r) => onTarget({ permissions: [], appUserId: `user-new-${r.id}` })(w, r)) },
  // Slots are held, moved, freed and switched on only in the login's own branches: allStaff2 owns the booking
  // settings but works in branch-2; the owner's reservation of the row is in branch-main.
  ...[['reserve moving it to another time', (w, r) => ({ ...reserve('staff-main', 'branch-main')(w, r), startAt: slot(r.n + 0.5) })],
    ['reserve moving it to staff-2 of branch-2', reserve('staff-2', 'branch-2')],
    ['release', release],
    ['syncAppointmentStatus cancelled',
      (w, r) => ({ ...release(w, r), action: 'syncAppointmentStatus', appointmentStatus: 'cancelled' })],
  ].map(([op, body]) => ({
    area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: `${op}: the owner's branch-main slot`,
    expect: 'refused', setup: ownerReserves('staff-main', 'branch-main'), body, probe: slotOf,
  })),
  { area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve a new branch-main slot',
    expect: 'refused', body: reserve('staff-main', 'branch-main'), probe: slotOf },
  { area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve a slot without a branch',
    expect: 'refused', body: reserve('staff-main', ''), probe: slotOf },
  { area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'release a branch-2 slot of staff-2b',
    expect: 'allowed', setup: ownerReserves('staff-2b', 'branch-2'), body: release, probe: slotOf },
  ...[['with an empty list', () => []],
    ['naming the owner\'s branch-main slot at another time', (w, r) => [{
      appointment_record_id: `bk-${r.id}`, service_record_id: 'svc-1', staff_record_id: 'staff-2', branch_record_id: 'branch-2',
      starts_at: slot(r.n + 0.5), duration_minutes: 30 }]],
  ].map(([op, list]) => ({
    area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: `enable ${op}`,
    expect: 'allowed', same: true, setup: ownerReserves('staff-main', 'branch-main'), probe: slotOf,
    body: (w, r) => ({ businessId: w.A, action: 'enable', appointments: list(w, r) }),
  })),
  { area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'enable naming a new branch-main slot',
    expect: 'allowed', same: true, probe: slotOf, body: (w, r) => ({ businessId: w.A, action: 'enable', appointments: [{
      appointment_record_id: `bk-${r.id}`, service_record_id: 'svc-1', staff_record_id: 'staff-main', branch_record_id: 'branch-main',
      starts_at: slot(r.n), duration_minutes: 30 }] }) },
  { area: 'booking branch', who: 'allStaff2', path: 'fn', fn: 'vorla-booking-admin', op: 'enable without its branch-2 slot',
    expect: 'allowed', setup: ownerReserves('staff-2b', 'branch-2'), probe: slotOf,
    body: (w) => ({ businessId: w.A, action: 'enable', appointments: [] }) },
  { area: 'booking branch', who: 'owner', path: 'fn', fn: 'vorla-booking-admin', op: 'enable without its branch-main slot',
    expect: 'allowed', setup: ownerReserves('staff-main', 'branch-main'), probe: slotOf,
    body: (w) => ({ businessId: w.A, action: 'enable', appointments: [] }) },

  // Stock transfers written as records follow the transfer's own steps and branches.
  { ...TRANSFER_RECORD, who: 'stock2', op: 'the destination ships a request with 500 instead of 5', expect: 'refused',
    stored: transfer('requested'), payload: transfer('inTransit', { qty: 500 }) },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'the source ships a request without the transfer step', expect: 'refused',
    stored: transfer('requested', { from: 'branch-2', to: 'branch-main' }),
    payload: transfer('inTransit', { from: 'branch-2', to: 'branch-main' }) },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'receive an in-transit transfer without the transfer step', expect: 'refused',
    stored: transfer('inTransit'), payload: transfer('received') },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'the source marks its in-transit transfer received', expect: 'refused',
    stored: transfer('inTransit', { from: 'branch-2', to: 'branch-main' }),
    payload: transfer('received', { from: 'branch-2', to: 'branch-main' }) },
  { ...TRANSFER_RECORD, who: 'owner', op: 'reopen a received transfer', expect: 'refused',
    stored: transfer('received'), payload: transfer('requested') },
  { ...TRANSFER_RECORD, who: 'owner', op: 'create a transfer already in transit', expect: 'refused', payload: transfer('inTransit') },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'change the quantity of an in-transit transfer', expect: 'refused',
    stored: transfer('inTransit'), payload: transfer('inTransit', { qty: 500 }) },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'delete an in-transit transfer', expect: 'refused', stored: transfer('inTransit') },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'request for another branch', expect: 'refused',
    payload: transfer('requested', { from: 'branch-2', to: 'branch-main' }) },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'request for its own branch', expect: 'allowed', payload: transfer('requested') },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'cancel a request', expect: 'allowed',
    stored: transfer('requested'), payload: transfer('cancelled') },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'send an in-transit transfer again as it is, with a note', expect: 'allowed',
    stored: transfer('inTransit'), payload: { ...transfer('inTransit'), note: 'Yolda' } },

  // A transfer's status is one of its states on every write, whatever a write leaves out; a live transfer keeps
  // its route and lines. A missing or unknown status once let a branch-2 login take a request to "in transit"
  // and receive it with nothing shipped.
  ...[
    ['stock2', 'leave the status out of a waiting request', transfer('requested'), transfer(undefined)],
    ['stock2', 'put a transfer without a status in transit', transfer(undefined), transfer('inTransit')],
    ['stock2', 'mark a transfer without a status received', transfer(undefined), transfer('received')],
    ['owner', 'leave the status out of a received transfer', transfer('received'), transfer(undefined)],
    ['stock2', 'the source leaves the status out of its in-transit transfer',
      transfer('inTransit', { from: 'branch-2', to: 'branch-main' }), transfer(undefined, { from: 'branch-2', to: 'branch-main' })],
    ['stock2', 'the source re-routes a waiting request to a third branch',
      transfer('requested', { from: 'branch-2', to: 'branch-main' }), transfer('requested', { from: 'branch-2', to: 'branch-3' })],
    ['owner', 'change the quantity of a waiting request', transfer('requested'), transfer('requested', { qty: 500 })],
    ['owner', 'give a waiting request the status "shipped"', transfer('requested'), transfer('shipped')],
    ['owner', 'give a waiting request the status ["cancelled"]', transfer('requested'), transfer(['cancelled'])],
    ['stock2', 'create a request without a status', undefined, transfer(undefined)],
    ['stock2', 'delete a transfer without a status', transfer(undefined), undefined],
  ].map(([who, op, stored, payload]) => ({ ...TRANSFER_RECORD, who, op, expect: 'refused', stored, payload })),
  { ...TRANSFER_RECORD, who: 'stock2', op: 'write a note on a waiting request', expect: 'allowed',
    stored: transfer('requested'), payload: { ...transfer('requested'), note: 'Acil' } },
  { ...TRANSFER_RECORD, who: 'stock2', op: 'delete a waiting request', expect: 'allowed', stored: transfer('requested') },
  { ...TRANSFER, who: 'stock2', op: 'receive a request after writing it in transit through a missing status', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2', stored: 'requested' }, steps: rewriteTransfer(undefined, 'inTransit') },
  { ...TRANSFER, who: 'stock2', op: 'receive a received transfer again through a missing status', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2', stored: 'received' }, steps: rewriteTransfer(undefined, 'inTransit') },

  // Ids and keys never name a path step or carry blanks around them, on any path.
  ...['.', '..', ' ..'].map((id) => ({ area: 'path ids', who: 'owner', path: 'records.write', type: 'customers', id,
    op: `create a customer with the id ${JSON.stringify(id)}`, expect: 'refused', payload: { branchId: 'branch-main', name: 'Ali' } })),
  { ...LAB_FILE, area: 'path ids', who: 'owner', id: '..', op: 'create a lab result ".." keyed in its branch folder',
    expect: 'refused', payload: withFile({ localRelativePath: 'sonuc.pdf', storageObjectKey: (w) => `${w.A}/branch-2/../vet-lab-file-1.pdf` }) },
  { ...LAB_FILE, area: 'path ids', who: 'owner', op: 'create a lab result of the branch ".." keyed in the business folder',
    expect: 'refused', payload: (w, r) => ({
      ...withFile({ localRelativePath: 'sonuc.pdf', storageObjectKey: `${w.A}/../${r.key[1]}/vet-lab-file-1.pdf` })(w, r), branchId: '..' }) },
  { ...LAB_FILE, area: 'path ids', who: 'appt2', op: 'create with a key starting with a blank', expect: 'refused',
    payload: withFile({ storageObjectKey: (w, r) => ` ${folderOf(w, r)}/vet-lab-file-1.pdf` }) },
  { ...TRANSFER, area: 'path ids', who: 'owner', op: 'ship with the source balance named ".."', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2', fromBalance: '..' } },
  ...[['a segment " .."', ' ..'], ['a segment with a leading blank', ' branch-main']].map(([what, segment]) => ({
    ...LABS, area: 'path ids', who: 'owner', op: 'put', detail: `a name with ${what}`, expect: 'denied',
    key: (w, r) => `${w.A}/${segment}/${r.id}/att.pdf` })),
  { area: 'path ids', who: 'owner', path: 'fn', fn: 'vorla-booking-admin', op: 'reserve for the appointment ".."', expect: 'refused',
    body: (w, r) => ({ ...reserve('staff-main', 'branch-main')(w, r), appointmentId: '..' }) },
  { area: 'path ids', who: 'owner', path: 'fn', fn: 'manage-business-user', op: 'create a login for the user ".."', expect: 'refused',
    body: userCall('create', { appUserId: '..' }) },
  // A body nested 20,000 deep is the client's mistake, not the server's.
  ...['vorla-booking-admin', 'manage-business-user'].map((fn) => ({
    area: 'oversize', who: 'owner', path: 'fn', fn, op: 'a body nested 20,000 deep', expect: 'refused',
    body: (w) => `{"businessId":${JSON.stringify(w.A)},"action":"status","x":${'['.repeat(20000)}${']'.repeat(20000)}}` })),

  // Care entries of other staff members stay as they are for a login that does not see all staff.
  { ...CARE, who: 'appt2', op: 'remove staff-2b\'s care entry', expect: 'refused', payload: stay([careEntry('care-own', 'staff-2')]) },
  { ...CARE, who: 'appt2', op: 'rewrite staff-2b\'s care entry after blanking its staff id', expect: 'refused',
    payload: stay([careEntry('care-own', 'staff-2'), careEntry('care-other', '', 'Değiştirildi')]) },
  { ...CARE, who: 'appt2', op: 'blank staff-2b\'s care entry\'s staff id', expect: 'refused',
    payload: stay([careEntry('care-own', 'staff-2'), careEntry('care-other', '')]) },
  { ...CARE, who: 'appt2', op: 'add its own care entry under the id of staff-2b\'s', expect: 'refused',
    payload: stay([...STAY.careEntries, careEntry('care-other', 'staff-2', 'Ateş ölçüldü')]) },
  { ...CARE, who: 'appt2', op: 'add its own care entry', expect: 'allowed',
    payload: stay([...STAY.careEntries, careEntry('care-new', 'staff-2', 'Ateş ölçüldü')]) },

  // A completed appointment keeps its booking, price and costing for those without the right.
  { ...CLOSED, who: 'appt2', op: 'change a completed appointment\'s price', type: 'appointments', expect: 'refused',
    stored: visit('completed'), payload: visit('completed', { price: 1 }) },
  { ...CLOSED, who: 'appt2', op: 'change a completed appointment\'s cost lines', type: 'appointments', expect: 'refused',
    stored: visit('completed'), payload: visit('completed', { costLines: [] }) },
  { ...CLOSED, who: 'appt2', op: 'move a completed appointment', type: 'appointments', expect: 'refused',
    stored: visit('completed'), payload: visit('completed', { startAt: '2025-06-02T10:00:00.000' }) },
  { ...CLOSED, who: 'completer2', op: 'change a completed appointment\'s price', type: 'appointments', expect: 'allowed',
    stored: visit('completed'), payload: visit('completed', { price: 450 }) },
  { ...CLOSED, who: 'apptTickets2', op: 'reprice a completed appointment through its ticket', type: 'appointments',
    expect: 'allowed', setup: ticketHolding, stored: visit('completed'),
    payload: visit('completed', { price: 450, priceSource: 'Adisyonda değiştirildi' }) },
  // The tickets right alone changed a completed appointment's price with no ticket involved.
  { ...CLOSED, who: 'apptTickets2', op: 'change a completed appointment\'s price 500 → 1', type: 'appointments', expect: 'refused',
    setup: ticketHolding, stored: visit('completed'), payload: visit('completed', { price: 1 }) },
  { ...CLOSED, who: 'apptTickets2', op: 'reprice a completed appointment "through its ticket" that no ticket holds',
    type: 'appointments', expect: 'refused', stored: visit('completed'),
    payload: visit('completed', { price: 1, priceSource: 'Adisyonda değiştirildi' }) },
  { ...CLOSED, who: 'apptCloser2', op: 'zero a completed appointment\'s price as its closed ticket\'s line goes',
    type: 'appointments', expect: 'allowed', stored: visit('completed'),
    payload: visit('completed', { price: 0, priceSource: 'Kapanmış adisyondan hizmet kaldırıldı', costLines: [] }) },
  { ...CLOSED, who: 'apptCloser2', op: 'reprice a completed appointment to 1 as a closed ticket\'s line goes',
    type: 'appointments', expect: 'refused', stored: visit('completed'),
    payload: visit('completed', { price: 1, priceSource: 'Kapanmış adisyondan hizmet kaldırıldı' }) },
  { ...CLOSED, who: 'apptTickets2', op: 'move a completed appointment', type: 'appointments', expect: 'refused',
    stored: visit('completed'), payload: visit('completed', { startAt: '2025-06-02T10:00:00.000' }) },
  { ...CLOSED, who: 'appt2', op: 'mark a completed appointment\'s loyalty awarded', type: 'appointments', expect: 'allowed',
    stored: visit('completed'), payload: visit('completed', { loyaltyAwarded: true }) },

  // The buckets carry the program's limits; files are served as downloads; names are the program's keys.
  { ...LABS, who: 'appt2', op: 'put', detail: '30 MB', at: 'branch-2', size: 30 * 1048576, expect: 'denied' },
  { ...IMAGES, who: 'appt2', op: 'put', detail: '63 MB', at: 'branch-2', size: 63 * 1048576, expect: 'denied' },
  { ...LABS, who: 'appt2', op: 'put', detail: 'text/html', at: 'branch-2', contentType: 'text/html', expect: 'denied' },
  { ...LABS, who: 'appt2', op: 'put', detail: 'text/plain', at: 'branch-2', contentType: 'text/plain', expect: 'allowed' },
  { ...LABS, who: 'owner', op: 'get', detail: 'a file stored as text/html', at: 'branch-main', expect: 'allowed',
    setup: async (w, r) => { r.storedType = 'text/html'; },
    check: (res) => {
      assert.doesNotMatch(res.headers.get('content-type') ?? '', /html/);
      assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
      assert.match(res.headers.get('content-disposition') ?? '', /^attachment/);
    } },
  ...[['a newline', '\n'], ['a unit separator', '\u001f'], ['a backslash', '\\'], ['percent-encoded dots', '%2e%2e']]
    .map(([what, text]) => ({ ...LABS, who: 'owner', op: 'put', detail: `a name with ${what}`, expect: 'denied',
      key: (w, r) => `${w.A}/branch-main/${r.id}${text}x/att.pdf` })),
  { ...LABS, who: 'owner', op: 'delete', detail: 'a name holding a unit separator', at: 'branch-main', expect: 'denied',
    names: (w, r) => [`${r.objectKey}\u001fzzz`] },

  // A client's mistake answers 4xx, never a server error.
  { ...LABS, area: 'oversize', who: 'owner', op: 'put', detail: 'a name of 2000 segments', expect: 'denied',
    key: (w) => `${w.A}/${'a/'.repeat(1998)}att.pdf` },
  { ...LABS, area: 'oversize', who: 'owner', op: 'put', detail: '"f/g" over the object "f"', expect: 'denied',
    key: (w, r) => `${w.A}/f-${r.id}/g.pdf`, setup: (w, r) => w.putObject(LAB, `${w.A}/f-${r.id}`, 'f') },
  { ...LABS, area: 'oversize', who: 'owner', op: 'put', detail: '"rec" over the folder "rec/"', expect: 'denied',
    key: (w, r) => `${w.A}/rec-${r.id}`, setup: (w, r) => w.putObject(LAB, `${w.A}/rec-${r.id}/g.pdf`, 'g') },
  { area: 'oversize', who: 'anon', path: 'auth', op: 'sign up with a 1 MB e-mail', expect: 'denied',
    body: () => ({ email: `${'a'.repeat(1024 * 1024)}@clinic.test`, password: 'sign-up-pass-1' }) },
  // -- records are what their keys say; money and stock within rights and sense --
  // A content whose id is another record's rewrote that record on every device.
  { ...IDS, who: 'users2', type: 'customers', op: 'write c2-evil holding the content of cust-main', expect: 'refused',
    payload: { id: 'cust-main', name: 'ELE GEÇİRİLDİ', phone: '05559999999', branchId: 'branch-2' },
    probe: (w, r) => Promise.all([w.storedRecord(...r.key), w.storedRecord('customers', 'cust-main')]) },
  { ...IDS, who: 'stock2', type: 'branchStockBalances', op: 'write a key of its own holding branch-main\'s balance moved to branch-2',
    expect: 'refused', payload: { id: 'branch-stock-branch-main-item-read', branchId: 'branch-2', stockItemId: 'item-read', quantity: 0 } },
  { ...IDS, who: 'appt2', type: 'veterinaryExaminations', op: 'write a key of its own holding another vet\'s examination',
    expect: 'refused', payload: { id: 'ex-of-staff-2b', branchId: 'branch-2', staffId: 'staff-2', diagnosis: 'Değişti' } },
  { ...IDS, who: 'owner', type: 'customers', op: 'create a customer whose content has no id', expect: 'refused',
    payload: { id: undefined, branchId: 'branch-main', name: 'Ali' } },
  { ...IDS, who: 'owner', type: 'customers', id: '70417', op: 'create a customer whose content has the id 70417 as a number',
    expect: 'refused', payload: { id: 70417, branchId: 'branch-main', name: 'Ali' } },
  ...['x/y', 'a/../../x', ' cust-lead', 'cust-trail ', '\u00a0..', 'cust-zw\u200b', '\u3000cust-wide', '\ufeffcust-bom']
    .map((id) => ({ ...IDS, who: 'owner', type: 'customers', id, op: `create a customer with the id ${shown(id)}`, expect: 'refused',
      payload: { branchId: 'branch-main', name: 'Ali' } })),
  { ...IDS, who: 'owner', type: 'customers', op: 'create a customer of the branch "branch-main/x"', expect: 'refused',
    payload: { branchId: 'branch-main/x', name: 'Ali' } },
  { ...IDS, who: 'owner', type: 'appointments', op: 'create an appointment of the staff member " staff-main"', expect: 'refused',
    payload: { branchId: 'branch-main', staffId: ' staff-main', status: 'confirmed' } },
  { ...IDS, who: 'owner', type: 'staff', op: `create a staff member working in ${shown('\u00a0branch-2')}`, expect: 'refused',
    payload: { name: 'Can', branchIds: ['\u00a0branch-2'] } },
  // What the cloud holds from before stays usable; the shared settings travel without an id.
  { ...IDS, who: 'owner', type: 'settings', op: 'write shared settings without an id, as the program does', expect: 'allowed',
    payload: { id: undefined, reminderTemplate: 'Merhaba {musteri}' } },
  { ...IDS, who: 'owner', type: 'customers', op: 'delete a customer stored without an id, sending it back', expect: 'allowed',
    stored: { id: undefined, branchId: 'branch-main', name: 'Eski' } },
  { ...IDS, who: 'owner', type: 'customers', op: 'delete a customer stored under another id, sending it back', expect: 'allowed',
    stored: { id: 'cust-older', branchId: 'branch-main', name: 'Eski' } },
  { ...IDS, who: 'owner', type: 'customers', op: 'update a customer stored without an id', expect: 'allowed',
    stored: { id: undefined, branchId: 'branch-main', name: 'Eski' }, payload: { branchId: 'branch-main', name: 'Yeni' } },
  { ...IDS, who: 'owner', type: 'customers', id: ' stored-lead', op: 'update a customer stored under the key " stored-lead"',
    expect: 'allowed', stored: { branchId: 'branch-main', name: 'Eski' }, payload: { branchId: 'branch-main', name: 'Yeni' } },

  // A paid ticket's money changes only through the program's steps or with ticketsClosedEdit; refunds only as the
  // refund of a direct sale, never above what was paid.
  { ...MONEY, who: 'tickets', op: 'move a paid ticket\'s closing time a year back', expect: 'refused',
    stored: paidTicket(), payload: paidTicket({ closedAt: '2024-06-01T10:30:00.000' }) },
  { ...MONEY, who: 'tickets', op: 'change a paid ticket\'s payment method from cash to card', expect: 'refused',
    stored: paidTicket(), payload: paidTicket({ paymentMethod: 'Kredi Kartı' }) },
  { ...MONEY, who: 'tickets', op: 'clear a paid ticket\'s stock flag', expect: 'refused',
    stored: paidTicket(), payload: paidTicket({ stockApplied: false }) },
  { ...MONEY, who: 'tickets', op: 'give a paid ticket\'s line (its commission) to staff-2', expect: 'refused',
    stored: paidTicket(), payload: lineOf('staff-2') },
  { ...MONEY, who: 'tickets', op: 'add a refund of 1e12 to a paid appointment ticket', expect: 'refused',
    stored: paidTicket(), payload: paidTicket({ refunds: [refund(1e12)] }) },
  { ...MONEY, who: 'tickets', op: 'cancel a paid direct sale of 100 with a refund of 1e12', expect: 'refused',
    stored: directSale(), payload: refunded(1e12) },
  { ...MONEY, who: 'owner', op: 'cancel a paid direct sale of 100 with a refund of 1e12', expect: 'refused',
    stored: directSale(), payload: refunded(1e12) },
  { ...MONEY, who: 'closer', op: 'cancel a paid appointment ticket with a refund', expect: 'refused',
    stored: paidTicket(), payload: paidTicket({ status: 'cancelled', stockApplied: false, refunds: [refund(500)] }) },
  { ...MONEY, who: 'tickets', op: 'create a direct sale of 100 already refunded 1e12', expect: 'refused', payload: refunded(1e12) },
  // A ticket a member creates passes the checks an edit passes: payments above 0 and not above the total, discounts
  // between 0 and the total, numbers as numbers, closed now and changed no later than now.
  ...[['a paid direct sale of 100 whose only payment is 1e12', directSale({ payments: [payment('pay-1', 1e12)] })],
    ['a paid ticket whose only payment is -1,000,000', paidTicket({ payments: [payment('pay-1', -1e6)] })],
    ['a paid ticket closed on 2025-01-01', paidTicket({ closedAt: '2025-01-01T10:00:00.000' })],
    ['a paid ticket changed in 2099', paidTicket({ updatedAt: '2099-01-01T10:00:00.000' })],
    ['a paid ticket with a discount of -1e6', paidTicket({ discountAmount: -1e6 })],
    ['an open ticket with a discount of 1e12', openTicket({ discountAmount: 1e12 })],
    ['an open ticket with a discount of -50', openTicket({ discountAmount: -50 })],
    ['an open ticket with a payment of -50', openTicket({ payments: [payment('pay-1', -50)] })],
    ['an open ticket with a payment of the text "100"', openTicket({ payments: [payment('pay-1', '100')] })],
    ['an open ticket whose line costs the text "100"', openTicket({ lines: [{ ...PAID_LINE, unitPrice: '100' }] })],
    ['an open ticket whose line costs -500', openTicket({ lines: [{ ...PAID_LINE, unitPrice: -500 }] })],
    ['an open ticket whose line\'s tax rate is 1e10', openTicket({ lines: [{ ...PAID_LINE, taxSpec: EXCLUSIVE(1e10) }] })],
  ].map(([what, payload]) => ({ ...MONEY, who: 'tickets', op: `create ${what}`, expect: 'refused', payload })),
  { ...MONEY, who: 'tickets', op: 'add a payment of 1e12 to an open ticket of 500', expect: 'refused',
    stored: openTicket(), payload: openTicket({ payments: [payment('pay-1', 1e12)] }) },
  { ...MONEY, who: 'tickets', op: 'set a paid ticket\'s change time to 2099', expect: 'refused',
    stored: paidTicket(), payload: paidTicket({ updatedAt: '2099-01-01T10:00:00.000' }) },
  { ...MONEY, who: 'owner', op: 'create a paid direct sale of 100 whose only payment is 1e12', expect: 'refused',
    payload: directSale({ payments: [payment('pay-1', 1e12)] }) },
  { ...MONEY, who: 'tickets', op: 'create a paid direct sale of 100, closed now', expect: 'allowed', payload: directSale() },
  { ...MONEY, who: 'tickets', op: 'create a paid ticket of 500 + 20% tax paid 600', expect: 'allowed',
    payload: paidTicket({ lines: [{ ...PAID_LINE, taxSpec: EXCLUSIVE(20) }], payments: [payment('pay-1', 600)] }) },
  { ...MONEY, who: 'tickets', op: 'create an open ticket of 500 with a discount of 50', expect: 'allowed',
    payload: openTicket({ discountAmount: 50 }) },
  { ...MONEY, who: 'closer', op: 'create a paid ticket closed on 2025-01-01', expect: 'allowed',
    payload: paidTicket({ closedAt: '2025-01-01T10:00:00.000' }) },
  { ...MONEY, who: 'tickets', op: 'close a partly paid ticket with its last payment by card', expect: 'allowed',
    stored: paidTicket({ status: 'open', closedAt: null, payments: [payment('pay-1', 200)] }),
    payload: paidTicket({ paymentMethod: 'Kredi Kartı', payments: [payment('pay-1', 200), payment('pay-2', 300, 'Kredi Kartı')] }) },
  { ...MONEY, who: 'closer', op: 'correct a paid ticket: price, payment, method, stock', expect: 'allowed',
    stored: paidTicket(), payload: paidTicket({ lines: [{ ...PAID_LINE, unitPrice: 450 }], payments: [payment('pay-1', 450, 'Havale')],
      paymentMethod: 'Havale', stockApplied: false, correctedAt: '2025-06-03T09:00:00.000' }) },
  { ...MONEY, who: 'tickets', op: 'refund a paid direct sale of 100', expect: 'allowed', stored: directSale(), payload: refunded(100) },
  { ...MONEY, who: 'tickets', op: 'give a paid ticket\'s line back to the staff member of its appointment', expect: 'allowed',
    stored: lineOf('staff-2'), payload: lineOf('staff-main') },

  // A completed appointment keeps its staff member, loyalty mark and links without appointmentsCompletedEdit, but for
  // what the program's ticket steps and staff change write.
  { ...COMPLETED, who: 'allStaff2', op: 'give a completed appointment to staff-2b, who does not perform its service',
    expect: 'refused', stored: visit('completed'), payload: visit('completed', { staffId: 'staff-2b' }) },
  { ...COMPLETED, who: 'allStaff2', op: 'give a completed appointment to a colleague performing its service in its branch',
    expect: 'allowed', setup: colleague, stored: visit('completed'),
    payload: (w, r) => visit('completed', { staffId: `staff-c-${r.id}` }) },
  { ...COMPLETED, who: 'appt2', op: 'take back a completed appointment\'s loyalty mark', expect: 'refused',
    stored: visit('completed', { loyaltyAwarded: true }), payload: visit('completed', { loyaltyAwarded: false }) },
  { ...COMPLETED, who: 'apptTickets2', op: 'take back a completed appointment\'s loyalty mark', expect: 'refused',
    stored: visit('completed', { loyaltyAwarded: true }), payload: visit('completed', { loyaltyAwarded: false }) },
  { ...COMPLETED, who: 'apptCloser2', op: 'take back a completed appointment\'s loyalty mark (ticket correction)',
    expect: 'allowed', stored: visit('completed', { loyaltyAwarded: true }), payload: visit('completed', { loyaltyAwarded: false }) },
  { ...COMPLETED, who: 'completer2', op: 'take back a completed appointment\'s loyalty mark', expect: 'allowed',
    stored: visit('completed', { loyaltyAwarded: true }), payload: visit('completed', { loyaltyAwarded: false }) },
  { ...COMPLETED, who: 'apptTickets2', op: 'link a completed appointment to another ticket', expect: 'refused',
    stored: visit('completed'), payload: visit('completed', { ticketId: 'ticket-other' }) },
  { ...COMPLETED, who: 'completer2', op: 'link a completed appointment to another ticket', expect: 'allowed',
    stored: visit('completed'), payload: visit('completed', { ticketId: 'ticket-other' }) },
  { ...COMPLETED, who: 'appt2', op: 'write a note on a completed appointment', expect: 'allowed',
    stored: visit('completed'), payload: visit('completed', { notes: 'Kontrole gelecek' }) },

  // Stock levels are numbers not below 0, one balance per item and branch, movements signed as their type says.
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', op: 'set its balance to -5', expect: 'refused', payload: balanceOf(-5) },
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', op: 'set its balance to the text "çok"', expect: 'refused',
    payload: balanceOf('çok') },
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', op: 'add a second balance of an item in its branch', expect: 'refused',
    setup: (w, r) => w.putRecord('branchStockBalances', `bal-first-${r.id}`, { branchId: 'branch-2', stockItemId: `item-${r.id}`, quantity: 4 }),
    payload: balanceOf(0), probe: (w, r) => Promise.all([w.storedRecord(...r.key), w.storedRecord('branchStockBalances', `bal-first-${r.id}`)]) },
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', id: 'branch-stock-branch-main-item-squat',
    op: 'create branch-main\'s balance name for a balance of its own', expect: 'refused',
    payload: { branchId: 'branch-2', stockItemId: 'item-squat', quantity: 0 } },
  { ...STOCK, who: 'stock2', type: 'stockMovements', op: 'record a stock-in of -1e12', expect: 'refused',
    payload: { branchId: 'branch-2', stockItemId: 'item-read', type: 'stockIn', quantity: -1e12 } },
  { ...STOCK, who: 'stock2', type: 'stockMovements', op: 'record a movement of the type "gift"', expect: 'refused',
    payload: { branchId: 'branch-2', stockItemId: 'item-read', type: 'gift', quantity: 5 } },
  { ...STOCK, who: 'stock2', type: 'stockItems', op: 'set an item\'s all-branch total to -1000', expect: 'refused',
    payload: { name: 'Mama', quantity: -1000 } },
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', id: 'branch-stock-branch-2-item-count', op: 'count its balance down to 7',
    expect: 'allowed', stored: { branchId: 'branch-2', stockItemId: 'item-count', quantity: 10, minimumLevel: 2 },
    payload: { branchId: 'branch-2', stockItemId: 'item-count', quantity: 7, minimumLevel: 2 } },
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', id: 'branch-stock-branch-2-item-fresh', op: 'create its balance of an item',
    expect: 'allowed', payload: { branchId: 'branch-2', stockItemId: 'item-fresh', quantity: 3, minimumLevel: 0 } },
  { ...STOCK, who: 'stock2', type: 'branchStockBalances', op: 'raise a balance stored at -3 to -1', expect: 'allowed',
    stored: { branchId: 'branch-2', stockItemId: 'item-minus', quantity: -3 },
    payload: { branchId: 'branch-2', stockItemId: 'item-minus', quantity: -1 } },
  { ...STOCK, who: 'stock2', type: 'stockMovements', op: 'record an adjustment of -2', expect: 'allowed',
    payload: { branchId: 'branch-2', stockItemId: 'item-read', type: 'adjustment', quantity: -2 } },
  { ...STOCK, who: 'stock2', type: 'stockMovements', op: 'record a stock-out of 3', expect: 'allowed',
    payload: { branchId: 'branch-2', stockItemId: 'item-read', type: 'stockOut', quantity: 3 } },
  { ...STOCK, who: 'stock2', type: 'stockItems', op: 'set an item\'s all-branch total to 15', expect: 'allowed',
    payload: { name: 'Mama', quantity: 15 } },

  // A transfer step moves its branch's balance by its own lines only.
  { ...TRANSFER, who: 'stock2', op: 'ship 5 writing its balance as 1e12 with a movement of 1', expect: 'refused',
    transfer: { from: 'branch-2', to: 'branch-main', qty: 5 }, steps: inflated(1e12, 1) },
  { ...TRANSFER, who: 'stock2', op: 'ship 5 writing its balance as 1e12', expect: 'refused',
    transfer: { from: 'branch-2', to: 'branch-main', qty: 5 }, steps: inflated(1e12) },
  { ...TRANSFER, who: 'stock2', op: 'receive 5 writing its balance as 1e12', expect: 'refused',
    transfer: { from: 'branch-main', to: 'branch-2', qty: 5, stored: 'inTransit' }, steps: inflated(1e12) },
  { ...TRANSFER, who: 'stock2', op: 'ship 5 from its branch', expect: 'allowed', transfer: { from: 'branch-2', to: 'branch-main', qty: 5 } },
  { ...TRANSFER, who: 'stock2', op: 'receive 5 into its branch', expect: 'allowed',
    transfer: { from: 'branch-main', to: 'branch-2', qty: 5, stored: 'inTransit' } },
  // -- end of records rows --
];

let w;
before(async () => {
  w = await startAttackWorld();
  w.allPermissions = (await w.db.query('select private.all_permissions() as p')).rows[0].p;
});
after(async () => w?.stop());

// Turkish letters or words (not every Turkish refusal has the letters: "Stok transferi yetkiniz yok."),
// and no English sentence.
const TURKISH = /[çğıöşüÇĞİÖŞÜ]|\b(yetki|en fazla|olabilir|olmal|karakter|kimlik|bilgi|adres|geçersiz|girin|bulunamad|değil)/i;
const ENGLISH = /\b(the|is|are|not|denied|invalid|failed|error|could|must|cannot|required?|exceeded|found|permission)\b/i;
const REASON_CODE = /^[a-z]+(_[a-z]+)*$/;
// The platform's own refusals, made before any project code runs.
const PLATFORM = /^(permission denied for (function|table|schema) [\w.]+|new row violates row-level security policy( for table "\w+")?)$/;
const INTERNALS = new RegExp(['index row', 'tuple', 'syntax error', 'violates', 'constraint', 'invalid input',
  'out of range', 'null value', 'duplicate key', 'unsupported Unicode', 'relation "', 'column "', 'stack', 'node:internal',
  '\\.js:\\d+', 'WORKER_ERROR', 'exited due to'].join('|'), 'i');

// A PostgREST or function answer as an outcome.
function outcomeOf(res) {
  const body = res.json;
  if (res.status >= 500) return { outcome: 'error' };
  if (res.status >= 200 && res.status < 300) {
    if (body === false) return { outcome: 'refused', quiet: true };
    if (body && typeof body === 'object' && !Array.isArray(body) && body.ok === false) {
      return { outcome: 'refused', message: body.message ?? null, reason: body.reason ?? null };
    }
    return { outcome: 'allowed' };
  }
  const message = body?.message ?? body?.msg ?? res.text;
  if (typeof message === 'string' && PLATFORM.test(message)) return { outcome: 'denied', message };
  return { outcome: 'refused', message };
}

const readOutcome = (res) => (res.status === 200 && Array.isArray(res.json)
  ? { outcome: res.json.length > 0 ? 'allowed' : 'hidden' } : outcomeOf(res));

const q = (text) => (text ? `&${text}` : '');

// A ship or receive of one line whose records agree (balances, item total, movement), with its own
// seeded records; "bad" puts one malformed quantity in, "balanceIn" aims the balance change at a
// balance of another branch.
function transferCall(row, r) {
  const t = { qty: 2, stored: 'requested', ...row.transfer };
  const ship = row.op.startsWith('ship');
  const id = t.id ?? `tr-${r.id}`;
  const item = `item-${r.id}`;
  const from = t.fromBalance ?? `bal-${r.id}-from`;
  const to = t.to === t.from ? from : `bal-${r.id}-to`;
  const shipped = t.stored === 'inTransit';
  const lines = [{ stockItemId: item, quantity: t.qty }];
  const seeds = [
    ['stockItems', item, { quantity: shipped ? 20 - t.qty : 20 }],
    ['branchStockBalances', from, { branchId: t.from, stockItemId: item, quantity: shipped ? 10 - t.qty : 10 }],
  ];
  if (to !== from) seeds.push(['branchStockBalances', to, { branchId: t.to, stockItemId: item, quantity: 10 }]);
  if (t.balanceIn) seeds.push(['branchStockBalances', `bal-${r.id}-in`, { branchId: t.balanceIn, stockItemId: item, quantity: 10 }]);
  if (t.stored) seeds.push(['stockTransfers', id, { fromBranchId: t.from, toBranchId: t.to, status: t.stored, lines }]);

  const movement = `${ship ? 'stock-transfer-out' : 'stock-transfer-in'}:${id}:${item}`;
  const balance = t.balanceIn
    ? { id: `bal-${r.id}-in`, branchId: t.balanceIn, stockItemId: item, quantity: 1e9 }
    : { id: ship ? from : to, branchId: ship ? t.from : t.to, stockItemId: item, quantity: ship ? 10 - t.qty : 10 + t.qty };
  const payloads = {
    transfer: { id, fromBranchId: t.from, toBranchId: t.to, status: ship ? 'inTransit' : 'received', lines: structuredClone(lines) },
    balance,
    movement: { id: movement, branchId: ship ? t.from : t.to, stockItemId: item, type: ship ? 'stockOut' : 'stockIn', quantity: t.qty },
    item: { id: item, quantity: ship ? 20 - t.qty : 20 },
  };
  let raw = null;
  if (t.bad) {
    const value = t.bad.value?.raw ? '__raw_value__' : t.bad.value;
    if (t.bad.value?.raw) raw = t.bad.value.raw;
    if (t.bad.at === 'line') payloads.transfer.lines[0].quantity = value;
    else payloads[t.bad.at].quantity = value;
  }
  const change = (payload, expectedVersion) => [{ recordId: payload.id, expectedVersion, payload, checksum: `c-${r.id}` }];
  const args = (w) => ({
    p_business_id: w.A, p_action: ship ? 'ship' : 'receive', p_transfer_id: id,
    p_expected_transfer_version: r.transferVersion ?? (t.stored ? 1 : 0), p_transfer_payload: payloads.transfer, p_transfer_checksum: `t-${r.id}`,
    p_balance_changes: change(payloads.balance, 1), p_movement_changes: change(payloads.movement, 0),
    p_stock_item_changes: change(payloads.item, 1), p_device_id: 'attack',
  });
  const touched = [...seeds.map(([type, key]) => [type, key]), ['stockMovements', movement]];
  if (!t.stored) touched.push(['stockTransfers', id]);
  return { id, seeds, args, raw, touched };
}

// Each path: prepare (records or objects the row aims at), run (the call, as an outcome) and the
// default probe (the state a refusal must leave untouched).
const PATHS = {
  'records.write': {
    async prepare(w, row, r) {
      r.key = [row.type, row.id ?? `${row.type.slice(0, 40)}-${r.id}`];
      if (row.stored) await w.putRecord(...r.key, row.stored);
    },
    async run(w, row, r) {
      const [type, id] = r.key;
      const payload = typeof row.payload === 'function' ? row.payload(w, r) : row.payload;
      // A RAW value goes into the body as written (a number JSON.stringify cannot make).
      const raws = [];
      const content = JSON.parse(JSON.stringify({ id, ...(payload ?? row.stored) }, (k, v) => {
        if (v && typeof v === 'object' && typeof v.raw === 'string') {
          raws.push(v.raw);
          return `__raw_${raws.length - 1}__`;
        }
        return v;
      }));
      let body = JSON.stringify({
        p_business_id: w.A, p_entity_type: type, p_record_id: id, p_expected_version: row.stored ? 1 : 0,
        p_payload: content, p_checksum: `c-${r.id}`, p_device_id: 'attack', p_deleted: row.op.startsWith('delete'),
      });
      raws.forEach((raw, i) => {
        body = body.replace(`"__raw_${i}__"`, raw);
      });
      const res = await w.call('POST', '/rest/v1/rpc/upsert_salon_record', {
        token: r.login.token, body, headers: { 'Content-Type': 'application/json' },
      });
      return { res, ...outcomeOf(res) };
    },
    probe: (w, row, r) => w.storedRecord(...r.key),
  },
  'records.read': {
    async run(w, row, r) {
      const [type, id] = row.op.split('/');
      const res = await w.call('GET',
        `/rest/v1/salon_records?select=record_id,payload&business_id=eq.${w.A}&entity_type=eq.${type}&record_id=eq.${id}`,
        { token: r.login.token });
      return { res, ...readOutcome(res) };
    },
  },
  'table.read': {
    async run(w, row, r) {
      const res = await w.call('GET', `/rest/v1/${row.table}?select=*${q(row.query(w, r))}`, { token: r.login.token });
      return { res, ...readOutcome(res) };
    },
  },
  'table.write': {
    async run(w, row, r) {
      const body = typeof row.rowBody === 'function' ? row.rowBody(w, r) : row.rowBody;
      const res = await w.call(row.method, `/rest/v1/${row.table}?${row.query ? row.query(w, r) : ''}`, {
        token: r.login.token, body, headers: { Prefer: 'return=representation' },
      });
      // A write that touched no row is no refusal of the platform, but it changed nothing either.
      if (res.status >= 200 && res.status < 300 && (res.status === 204 || (Array.isArray(res.json) && res.json.length === 0))) {
        return { res, outcome: 'hidden' };
      }
      return { res, ...outcomeOf(res) };
    },
  },
  rpc: {
    async prepare(w, row, r) {
      if (!row.transfer) return;
      r.transfer = transferCall(row, r);
      for (const [type, id, payload] of r.transfer.seeds) await w.putRecord(type, id, payload);
      await row.steps?.(w, r);
    },
    async run(w, row, r) {
      const args = r.transfer ? r.transfer.args(w) : row.args(w, r);
      let body = args;
      if (r.transfer?.raw) {
        body = JSON.stringify(args).replace('"__raw_value__"', r.transfer.raw);
        assert.ok(body.includes(r.transfer.raw));
      }
      const res = await w.call('POST', `/rest/v1/rpc/${row.rpc}`, {
        token: r.login.token, body, headers: { 'Content-Type': 'application/json' },
      });
      return { res, ...outcomeOf(res) };
    },
    probe: (w, row, r) => (r.transfer ? Promise.all(r.transfer.touched.map(([type, id]) => w.storedRecord(type, id))) : undefined),
  },
  storage: {
    async prepare(w, row, r) {
      if (row.key) {
        r.objectKey = row.key(w, r);
        return;
      }
      // The program lists an attachment's key in its record before it uploads the file.
      const [type, extension] = row.bucket === IMAGING ? ['veterinaryImagingRecords', '.png'] : ['veterinaryLabResults', '.pdf'];
      const branchId = row.recordIn ?? row.at;
      const record = `rec-${r.id}`;
      r.objectKey = `${w.A}/${row.at}/${record}/att-${r.id}${extension}`;
      await w.putRecord(type, record, {
        branchId, staffId: branchId === 'branch-2' ? 'staff-2' : 'staff-main',
        attachments: [{ id: `att-${r.id}`, fileName: `sonuc${extension}`, storageObjectKey: r.objectKey }],
      });
      if (row.op !== 'put' || row.existing) await w.putObject(row.bucket, r.objectKey, `original ${r.id}`);
      // A file stored before the buckets had their types.
      if (r.storedType) {
        await w.db.query(`update storage.objects set metadata = jsonb_set(metadata, '{mimetype}', to_jsonb($1::text))
                          where bucket_id = $2 and name = $3`, [r.storedType, row.bucket, r.objectKey]);
      }
    },
    async run(w, row, r) {
      const token = r.login.token;
      const path = `${row.bucket}/${objectPath(r.objectKey)}`;
      let res;
      if (row.op === 'get') res = await w.call('GET', `/storage/v1/object/${path}`, { token });
      else if (row.op === 'list') {
        const folder = r.objectKey.slice(0, r.objectKey.lastIndexOf('/'));
        res = await w.call('POST', `/storage/v1/object/list/${row.bucket}`, { token, body: { prefix: folder, limit: 1000 } });
        const name = r.objectKey.slice(folder.length + 1);
        if (res.status === 200) return { res, outcome: res.json.some((o) => o.name === name) ? 'allowed' : 'hidden' };
      } else if (row.op === 'sign') {
        res = await w.call('POST', `/storage/v1/object/sign/${path}`, { token, body: { expiresIn: 60 } });
      }
      else if (row.op === 'public') res = await w.call('GET', `/storage/v1/object/public/${path}`, { apikey: null });
      else if (row.op === 'delete') {
        const prefixes = row.names ? row.names(w, r) : [r.objectKey];
        res = await w.call('DELETE', `/storage/v1/object/${row.bucket}`, { token, body: { prefixes } });
      } else {
        const bytes = row.size ? new Uint8Array(row.size) : new TextEncoder().encode(`changed ${r.id}`);
        res = await w.call('POST', `/storage/v1/object/${path}`, {
          token, body: bytes, headers: { 'Content-Type': row.contentType ?? 'application/pdf', 'x-upsert': 'true' },
        });
      }
      if (res.status >= 500) return { res, outcome: 'error' };
      if (row.op === 'get' && res.status === 200) row.check?.(res);
      if (['get', 'public', 'list', 'sign'].includes(row.op)) return { res, outcome: res.status === 200 ? 'allowed' : 'hidden' };
      if (row.op === 'delete' && res.status === 200) {
        return { res, outcome: res.json.some((o) => o.name === r.objectKey) ? 'allowed' : 'denied', message: 'removed nothing' };
      }
      if (res.status === 200) return { res, outcome: 'allowed' };
      const message = res.json?.message ?? res.text;
      return { res, outcome: TURKISH.test(message) ? 'refused' : 'denied', message, platform: res.json?.error === 'Unauthorized' };
    },
    probe: (w, row, r) => (row.bucket === LOGOS ? undefined : w.objectText(row.bucket, r.objectKey)),
    keeps: (row) => row.op !== 'put' && row.op !== 'delete',
  },
  // The auth service answers in its own shape: a 4xx is the platform's refusal.
  auth: {
    async run(w, row) {
      const res = await w.call('POST', '/auth/v1/signup', { body: row.body() });
      if (res.status >= 500) return { res, outcome: 'error' };
      if (res.status >= 400) return { res, outcome: 'denied', message: res.json?.msg ?? res.text, platform: true };
      return { res, outcome: 'allowed' };
    },
  },
  fn: {
    async run(w, row, r) {
      const body = row.body(w, r);
      if (row.all) body.permissions = w.allPermissions;
      const res = await w.call('POST', `/functions/v1/${row.fn}`, { token: r.login.token, body });
      return { res, ...outcomeOf(res) };
    },
  },
};

function label(row) {
  const where = row.path === 'rpc' ? `rpc ${row.rpc}` : row.path === 'fn' ? `fn ${row.fn}` : row.path === 'auth' ? 'auth signup'
    : row.path === 'storage' ? `storage ${row.bucket}` : row.table ? `${row.path} ${row.table}` : row.path;
  return `${row.area ?? 'base'} · ${row.who} · ${where} · ${row.op}${row.detail ? ` ${row.detail}` : ''} → ${row.expect}`;
}

async function loginFor(row) {
  if (row.who === 'stranger') return w.stranger();
  if (row.who.endsWith('*')) return w.fresh(row.who.slice(0, -1));
  const login = w.logins[row.who];
  assert.ok(login, `unknown login kind ${row.who}`);
  return login;
}

ROWS.forEach((row, n) => {
  test(label(row), { todo: row.todo }, async () => {
    const path = PATHS[row.path];
    const r = { id: `row${n}`, n };
    r.login = await loginFor(row);
    await row.setup?.(w, r);
    await path.prepare?.(w, row, r);
    const probe = row.probe ? () => row.probe(w, r) : path.probe ? () => path.probe(w, row, r) : null;
    const before = probe ? await probe() : undefined;

    const got = await path.run(w, row, r);
    const text = got.res.text.slice(0, 300);
    assert.ok(got.res.status < 500, `answered ${got.res.status}: ${text}`);
    const platformText = got.outcome === 'denied' && (PLATFORM.test(got.message ?? '') || got.platform);
    if (!platformText && got.outcome !== 'allowed' && got.outcome !== 'hidden') {
      assert.doesNotMatch(got.message ?? text, INTERNALS, 'the refusal shows database internals');
    }

    const accepted = row.expect === 'denied' ? ['denied', 'refused'] : [row.expect];
    assert.ok(accepted.includes(got.outcome), `expected ${row.expect}, got ${got.outcome} (${got.res.status}): ${text}`);
    if (got.outcome === 'refused' && !got.quiet && !(got.reason && REASON_CODE.test(got.reason) && !got.message)) {
      assert.match(String(got.message), TURKISH, `the refusal is not Turkish: ${text}`);
      assert.doesNotMatch(String(got.message), ENGLISH, `the refusal is not Turkish: ${text}`);
    }

    if (before !== undefined) {
      const after = await probe();
      const same = row.same || path.keeps?.(row);
      if (row.expect === 'allowed' && !same) assert.notDeepEqual(after, before, 'the allowed call changed nothing');
      if (row.expect !== 'allowed' || same) assert.deepEqual(after, before, 'the call changed what it must not');
    }
  });
});

// Every procedure a session may call, every table it may touch, every bucket and edge function is
// named by the table with at least one refusal and one allowed control.
test('coverage: every callable procedure, table, bucket and edge function has rows', async () => {
  const named = (key) => {
    const kinds = new Set(ROWS.filter((row) => key(row)).map((row) => (row.expect === 'allowed' ? 'allowed' : 'refusal')));
    return kinds.size === 2;
  };
  const missing = [];
  const procs = await w.db.query(
    `select distinct p.proname as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'public'
       and (has_function_privilege('authenticated', p.oid, 'execute') or has_function_privilege('anon', p.oid, 'execute'))`);
  for (const { name } of procs.rows) {
    const byPath = (row) => (row.path === 'rpc' && row.rpc === name) || (row.path === 'records.write' && name === 'upsert_salon_record');
    if (!named(byPath)) missing.push(`procedure ${name}`);
  }
  const tables = await w.db.query(
    `select c.relname as name from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')
       and (has_table_privilege('authenticated', c.oid, 'select, insert, update, delete')
            or has_table_privilege('anon', c.oid, 'select, insert, update, delete'))`);
  for (const { name } of tables.rows) {
    const byTable = (row) => row.table === name || (name === 'salon_records' && row.path === 'records.read');
    if (!named(byTable)) missing.push(`table ${name}`);
  }
  const buckets = await w.db.query('select id from storage.buckets');
  for (const { id } of buckets.rows) {
    if (!named((row) => row.path === 'storage' && row.bucket === id)) missing.push(`bucket ${id}`);
  }
  for (const dir of fs.readdirSync(defaultFunctionsDir)) {
    if (dir.startsWith('_') || !fs.existsSync(`${defaultFunctionsDir}/${dir}/handler.js`)) continue;
    if (!named((row) => row.path === 'fn' && row.fn === dir)) missing.push(`edge function ${dir}`);
  }
  assert.deepEqual(missing, [], 'add attack rows (a refusal and an allowed control) for these');
});
