// Shared set-up for the database suites: users straight in auth.users and
// procedure calls made the way PostgREST makes them (role + JWT claims).
import { randomUUID } from 'node:crypto';
import { openDatabase as openPglite, withRole } from '../local/src/testing.js';
import { connectionFromEnv, openClonedDatabase } from './postgres/cluster.js';

export { withRole };

// PGlite by default; under backend/tests/postgres/run.js a database of the PostgreSQL server with every
// migration applied.
export async function openDatabase(dir, options) {
  const connection = connectionFromEnv();
  return connection ? openClonedDatabase(connection) : openPglite(dir, options);
}

export const OWNER = 'İşletme sahibi';

export async function makeUser(db, email, meta = {}) {
  const r = await db.query(
    `insert into auth.users (email, raw_user_meta_data, email_confirmed_at) values ($1, $2, now()) returning id`,
    [email, JSON.stringify(meta)],
  );
  return r.rows[0].id;
}

const claimsOf = (uid) => ({ sub: uid, role: 'authenticated', aud: 'authenticated' });

// Runs fn(tx) as the signed-in user.
export function asUser(db, uid, fn) {
  return withRole(db, { role: 'authenticated', claims: claimsOf(uid) }, fn);
}

export function asService(db, fn) {
  return withRole(db, { role: 'service_role', claims: { role: 'service_role' } }, fn);
}

function callText(name, args) {
  const names = Object.keys(args);
  const list = names.map((n, i) => `${n} => $${i + 1}`).join(', ');
  const params = names.map((n) => (args[n] !== null && typeof args[n] === 'object' ? JSON.stringify(args[n]) : args[n]));
  return [`select public.${name}(${list}) as result`, params];
}

// A remote procedure called by the user; resolves with its answer.
export async function rpc(db, uid, name, args = {}) {
  const [text, params] = callText(name, args);
  const r = await asUser(db, uid, (tx) => tx.query(text, params));
  return r.rows[0].result;
}

export async function serviceCall(db, name, args = {}) {
  const [text, params] = callText(name, args);
  const r = await asService(db, (tx) => tx.query(text, params));
  return r.rows[0].result;
}

export async function rows(db, uid, sql, params = []) {
  return (await asUser(db, uid, (tx) => tx.query(sql, params))).rows;
}

// A business made by its owner's self-registration.
export async function registerBusiness(db, name) {
  const email = `owner-${randomUUID().slice(0, 8)}@clinic.test`;
  const uid = await makeUser(db, email, { vorla_self_registration: 'true', business_name: name });
  const answer = await rpc(db, uid, 'complete_self_registration', {
    p_name: name,
    p_owner_name: 'Ayşe Yılmaz',
    p_phone: '05551112233',
    p_city: 'İzmir',
  });
  return { owner: uid, ownerEmail: email, businessId: answer.business_id };
}

// Another login of the business with the given role and permissions.
export async function addMember(
  db, businessId, { role = 'Personel', permissions = [], active = true, appUserId = '', linkedStaffId = null } = {},
) {
  const email = `staff-${randomUUID().slice(0, 8)}@clinic.test`;
  const uid = await makeUser(db, email);
  await db.query(
    `insert into public.business_user_profiles
       (business_id, auth_user_id, app_user_id, email, role, permissions, is_active, linked_staff_id)
     values ($1, $2, $3, $4, $5, $6, $7, $8)`,
    [businessId, uid, appUserId, email, role, permissions, active, linkedStaffId],
  );
  return uid;
}

// What a login other than the owner may write, per record type: the permission that allows it and, for
// types kept to branches, a payload in the given branch written by staff member "staff-a".
export const WRITE_RULES = [
  ['customers', 'customersManage', (br) => ({ branchId: br })],
  ['services', 'servicesManage', null],
  ['staff', 'staffManage', null],
  ['branches', 'staffManage', null],
  ...['appointments', 'veterinaryExaminations', 'veterinaryVaccinations', 'veterinaryLabResults',
    'veterinaryImagingRecords', 'veterinaryPrescriptions', 'veterinaryHospitalizations', 'veterinarySurgeryRecords',
    'veterinaryVitalRecords'].map((type) => [type, 'appointmentsManage', (br) => ({ branchId: br, staffId: 'staff-a' })]),
  ['cashEntries', 'cashManage', (br) => ({ branchId: br })],
  ['cashCategories', 'cashManage', null],
  ['membershipPlans', 'engagementManage', null],
  ['loyaltyTransactions', 'engagementManage', (br) => ({ customerId: `customer-${br}` })],
  ['reminderLogs', 'engagementManage', (br) => ({ customerId: `customer-${br}` })],
  ['stockItems', 'stockManage', null],
  ['branchStockBalances', 'stockManage', (br) => ({ branchId: br })],
  ['stockMovements', 'stockManage', (br) => ({ branchId: br, stockItemId: 'item-1', type: 'stockIn', quantity: 1 })],
  ['stockTransfers', 'stockManage', (br) => ({
    fromBranchId: `${br}-source`, toBranchId: br, status: 'requested', lines: [{ stockItemId: 'item-1', quantity: 1 }],
  })],
  ['salesTickets', 'ticketsManage', (br) => ({ branchId: br })],
  ['staffLedgerEntries', 'staffFinanceManage', (br) => ({ branchId: br, staffId: 'staff-a' })],
  ['suppliers', 'suppliersManage', null],
  ['supplierLedgerEntries', 'suppliersManage', (br) => ({ branchId: br })],
  ['settings', 'settingsView', null],
];
