// The world of the attack table: a running local server, business A with its
// owner and staff logins of several kinds, business B with its owner, the
// records, files and slots the rows aim at, and plain HTTP helpers.
import { createHash, randomUUID } from 'node:crypto';
import { startTestServer } from '../local/src/testing.js';
import { api } from './local_fixture.js';

export const PASSWORD = 'login-pass-1';

// Staff logins of business A: permissions as the program sends them (with the implied views),
// and the staff member they are linked to.
export const LOGIN_KINDS = {
  none: { permissions: [] },
  appt2: { permissions: ['appointmentsView', 'appointmentsManage'], staff: 'staff-2' },
  allStaff2: { permissions: ['appointmentsView', 'appointmentsManage', 'appointmentsAllStaff'], staff: 'staff-2' },
  completer2: { permissions: ['appointmentsView', 'appointmentsManage', 'appointmentsCompletedEdit'], staff: 'staff-2' },
  stock2: { permissions: ['stockView', 'stockManage'], staff: 'staff-2' },
  users: { permissions: ['usersManage', 'customersView', 'customersManage'] },
  users2: { permissions: ['usersManage', 'customersView', 'customersManage'], staff: 'staff-2' },
  usersAll2: { permissions: ['usersManage', 'staffView', 'staffManage'], staff: 'staff-2' },
  cash: { permissions: ['cashView', 'cashManage'] },
  gone: { permissions: ['customersView', 'customersManage'], staff: 'staff-gone' },
  nobranch: { permissions: ['customersView', 'customersManage'], staff: 'staff-nobranch' },
  tickets: { permissions: ['ticketsView', 'ticketsManage'] },
  closer: { permissions: ['ticketsView', 'ticketsManage', 'ticketsClosedEdit', 'ticketsClosedDelete'] },
  none2: { permissions: [], staff: 'staff-2' },
  apptTickets2: { permissions: ['appointmentsView', 'appointmentsManage', 'ticketsView', 'ticketsManage'], staff: 'staff-2' },
  apptCloser2: {
    permissions: ['appointmentsView', 'appointmentsManage', 'ticketsView', 'ticketsManage', 'ticketsClosedEdit'], staff: 'staff-2',
  },
};

// An object's name as one address: each segment encoded, so that no name is read as another.
export const objectPath = (key) => key.split('/').map(encodeURIComponent).join('/');

// Records every row may read; none of them is ever written by a row.
const SEEDS = [
  ['branches', 'branch-main', {}], ['branches', 'branch-2', {}], ['branches', 'branch-3', {}],
  ['staff', 'staff-main', { branchIds: ['branch-main'] }],
  ['staff', 'staff-2', { branchIds: ['branch-2'] }],
  ['staff', 'staff-2b', { branchIds: ['branch-2'] }],
  ['staff', 'staff-3', { branchIds: ['branch-3'] }],
  ['staff', 'staff-nobranch', { branchIds: [] }],
  ['staff', 'staff-gone', { branchIds: ['branch-main'] }, true],
  ['services', 'svc-1', { name: 'Muayene', isActive: true }],
  ['customers', 'cust-main', { branchId: 'branch-main' }],
  ['customers', 'cust-2', { branchId: 'branch-2' }],
  ['appointments', 'ap-main', { branchId: 'branch-main', staffId: 'staff-main', status: 'confirmed' }],
  ['appointments', 'ap-2', { branchId: 'branch-2', staffId: 'staff-2', status: 'confirmed' }],
  ['appointments', 'ap-2b', { branchId: 'branch-2', staffId: 'staff-2b', status: 'confirmed' }],
  ['veterinaryLabResults', 'lab-main', { branchId: 'branch-main', staffId: 'staff-main' }],
  ['veterinaryLabResults', 'lab-2', { branchId: 'branch-2', staffId: 'staff-2' }],
  ['cashEntries', 'cash-main', { branchId: 'branch-main', amount: 250 }],
  ['cashEntries', 'cash-2', { branchId: 'branch-2', amount: 100 }],
  ['staffLedgerEntries', 'ledger-main', { branchId: 'branch-main', staffId: 'staff-main', amount: 900 }],
  ['stockItems', 'item-read', { quantity: 5 }],
  ['branchStockBalances', 'bal-read-main', { branchId: 'branch-main', stockItemId: 'item-read', quantity: 5 }],
  ['stockTransfers', 'tr-read-2', { fromBranchId: 'branch-main', toBranchId: 'branch-2', status: 'requested' }],
  ['stockTransfers', 'tr-read-3', { fromBranchId: 'branch-main', toBranchId: 'branch-3', status: 'requested' }],
  ['settings', 'settings', { reminderTemplate: 'Merhaba' }],
];

// Incompressible text of the given length, the same on every run.
export function bulky(length) {
  let out = '';
  for (let i = 0; out.length < length; i++) out += createHash('sha256').update(`bulky-${i}`).digest('hex');
  return out.slice(0, length);
}

export async function startAttackWorld() {
  const server = await startTestServer({ quiet: !process.env.VORLA_TEST_LOG });
  const db = server.server.db;
  const call = api(server);
  const service = { apikey: server.serviceKey, headers: { Authorization: `Bearer ${server.serviceKey}` } };

  // The answer of a password sign-in as it came (status, session with both tokens).
  const passwordSignIn = (email, password = PASSWORD) =>
    call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
  async function signIn(email, password = PASSWORD) {
    const r = await passwordSignIn(email, password);
    return r.status === 200 ? r.json.access_token : null;
  }

  // An auth user made straight in the database (a cheap hash keeps the set-up fast), signed in.
  async function makeLogin(meta = {}) {
    const email = `login-${randomUUID().slice(0, 8)}@clinic.test`;
    const r = await db.query(
      `insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
       values ($1, extensions.crypt($2, extensions.gen_salt('bf', 4)), $3, now()) returning id`,
      [email, PASSWORD, JSON.stringify(meta)],
    );
    return { uid: r.rows[0].id, email, token: await signIn(email) };
  }

  async function registerBusiness(name) {
    const owner = await makeLogin({ vorla_self_registration: 'true', business_name: name });
    const made = await call('POST', '/rest/v1/rpc/complete_self_registration', {
      token: owner.token, body: { p_name: name, p_owner_name: 'Ayşe', p_phone: '0555', p_city: 'İzmir' },
    });
    if (made.status !== 200) throw new Error(`registration failed: ${made.text}`);
    return { ...owner, businessId: made.json.business_id };
  }

  const a = await registerBusiness('Patili Klinik');
  const b = await registerBusiness('Minik Dostlar');
  const A = a.businessId;

  async function addLogin(kind, businessId = A) {
    const spec = LOGIN_KINDS[kind];
    const login = await makeLogin();
    await db.query(
      `insert into public.business_user_profiles
         (business_id, auth_user_id, app_user_id, display_name, email, role, permissions, linked_staff_id)
       values ($1, $2, $3, $4, $5, 'Personel', $6, $7)`,
      [businessId, login.uid, `user-${kind}-${login.uid.slice(0, 6)}`, kind, login.email, spec.permissions, spec.staff ?? null],
    );
    return { ...login, kind };
  }

  const logins = { owner: { ...a, kind: 'owner' }, other: { ...b, kind: 'other' }, anon: { token: null, kind: 'anon' } };
  for (const kind of Object.keys(LOGIN_KINDS)) logins[kind] = await addLogin(kind);

  async function putRecord(type, id, payload, { deleted = false, businessId = A } = {}) {
    await db.query(
      `insert into public.salon_records (business_id, entity_type, record_id, version, payload, checksum, deleted_at)
       values ($1, $2, $3, 1, $4, 'seed', case when $5 then now() end)
       on conflict (business_id, entity_type, record_id) do update
         set version = public.salon_records.version + 1, payload = excluded.payload, deleted_at = excluded.deleted_at`,
      [businessId, type, id, JSON.stringify({ id, ...payload }), deleted],
    );
  }
  for (const [type, id, payload, deleted] of SEEDS) await putRecord(type, id, payload, { deleted });
  await putRecord('customers', 'cust-b', { branchId: 'branch-main' }, { businessId: b.businessId });

  const world = {
    server, db, call, A, B: b.businessId, logins,

    // A login of the kind made for one row, so that what the row changes stays with it.
    fresh: (kind) => addLogin(kind),

    // Someone who signed up through the program's form and has no business yet.
    async stranger() {
      const email = `stranger-${randomUUID().slice(0, 8)}@elsewhere.test`;
      const password = 'stranger-pass-1';
      const up = await call('POST', '/auth/v1/signup', {
        body: { email, password, data: { vorla_self_registration: 'true', business_name: 'Yabancı' } },
      });
      if (up.status !== 200) throw new Error(`sign-up failed: ${up.text}`);
      return { email, password, uid: up.json.user.id, token: up.json.access_token };
    },
    signIn,
    passwordSignIn,
    putRecord,

    async storedRecord(type, id, businessId = A) {
      const r = await db.query(
        `select version, payload, deleted_at is not null as deleted from public.salon_records
         where business_id = $1 and entity_type = $2 and record_id = $3`, [businessId, type, id]);
      return r.rows[0] ?? null;
    },

    async profileOf(uid) {
      const r = await db.query(
        `select business_id, app_user_id, role, permissions, display_name, linked_staff_id, is_active
         from public.business_user_profiles where auth_user_id = $1`,
        [uid]);
      return r.rows[0] ?? null;
    },

    async bookingStatus(appointmentId) {
      const r = await db.query(
        'select status, staff_record_id, starts_at from public.booking_requests where business_id = $1 and appointment_record_id = $2',
        [A, appointmentId]);
      return r.rows[0] ?? null;
    },

    // Object bytes as the service role sees them (null when absent).
    async objectText(bucket, key) {
      const r = await call('GET', `/storage/v1/object/authenticated/${bucket}/${objectPath(key)}`, service);
      return r.status === 200 ? r.text : null;
    },
    async putObject(bucket, key, text) {
      const r = await call('POST', `/storage/v1/object/${bucket}/${objectPath(key)}`, {
        ...service, body: new TextEncoder().encode(text),
        headers: { ...service.headers, 'Content-Type': 'application/pdf', 'x-upsert': 'true' },
      });
      if (r.status !== 200) throw new Error(`service upload failed: ${r.text}`);
    },

    async stop() {
      await server.stop();
    },
  };

  // Shared objects of the other tables.
  await db.query(
    `insert into public.salon_snapshots (business_id, version, payload, checksum) values ($1, 1, '{"cashEntries":[]}', 'x')`,
    [A]);
  await db.query(
    `insert into public.announcements (id, title, message, severity, show_on_login, business_id, is_published, published_at)
     values ('a-only', 'Size özel', 'Yalnızca A', 'info', false, $1, true, now() - interval '1 hour')`, [A]);
  const enabled = await call('POST', '/functions/v1/vorla-booking-admin', {
    token: a.token, body: { businessId: A, action: 'enable', appointments: [] },
  });
  if (enabled.status !== 200) throw new Error(`booking guard: ${enabled.text}`);
  const logo = await call('POST', '/functions/v1/vorla-booking-admin', {
    token: a.token, body: { businessId: A, action: 'uploadLogo', logoBase64: 'UE5H', logoMimeType: 'image/png' },
  });
  if (logo.status !== 200) throw new Error(`logo: ${logo.text}`);
  world.logoPath = new URL(logo.json.url).pathname;
  await db.query(
    `insert into public.booking_requests (business_id, source, service_record_id, staff_record_id, starts_at,
       duration_minutes, status, appointment_record_id, customer_name, phone_e164)
     values ($1, 'online', 'svc-1', 'staff-main', '2098-06-01T09:00:00Z', 30, 'pending', 'online-1', 'Ali', '+905551112233')`,
    [A]);
  const leaving = await addLogin('none');
  await call('POST', '/rest/v1/rpc/request_current_account_deletion', { token: leaving.token, body: { p_reason: 'Ayrılıyorum' } });
  logins.leaving = leaving;
  return world;
}
