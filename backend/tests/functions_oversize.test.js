import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { startTestServer, client } from './functions_fixture.js';

let server;
let api;
let a;

before(async () => {
  server = await startTestServer({ quiet: !process.env.VORLA_TEST_LOG });
  api = client(server);
  a = await api.registerBusiness('Patili Klinik');
  assert.equal((await api.fn('vorla-booking-admin', { businessId: a.businessId, action: 'enable', appointments: [] }, a.token)).status, 200);
});
after(async () => server?.stop());

// Random text does not compress: stored in an index it is as large as it looks.
const huge = (chars) => randomBytes(chars).toString('base64').slice(0, chars);
// Every refusal of these says what was wrong with the value, in Turkish.
const TURKISH = /(en fazla|geçersiz|çok uzun)/;

test('oversize ids, types and texts are refused with a Turkish message, never a server error', async () => {
  const record = (fields) => ({
    p_business_id: a.businessId, p_entity_type: 'customers', p_record_id: 'customer-1', p_expected_version: 0,
    p_payload: { id: 'customer-1' }, p_checksum: 'sum', p_device_id: 'device-1', p_deleted: false, ...fields,
  });
  const transfer = (id) => ({
    p_business_id: a.businessId, p_action: 'ship', p_transfer_id: id, p_expected_transfer_version: 0,
    p_transfer_payload: { id, status: 'inTransit' }, p_transfer_checksum: 'x', p_balance_changes: [],
    p_movement_changes: [], p_stock_item_changes: [], p_device_id: 'd1',
  });
  const reserve = (fields) => ({
    action: 'reserve', appointmentId: 'appointment-1', serviceId: 'svc-1', staffId: 'staff-1', branchId: 'branch-main',
    startAt: '2099-03-10T09:00:00Z', durationMinutes: 30, ...fields,
  });
  const config = (serviceId, description = '') => ({
    action: 'saveConfig',
    profile: {
      slug: 'patili', branch_record_id: 'branch-main', approval_mode: 'manual', slot_interval_minutes: 30,
      min_lead_minutes: 60, max_advance_days: 60, allow_any_staff: true, allow_customer_cancel: false,
      customer_cancel_lead_minutes: 120, default_price_visibility: 'show', public_description: description,
      public_logo_url: '', public_address: '', show_phone: false, show_address: false, show_hours: true,
      shortcut_enabled: true, shortcut_name: '',
    },
    hours: [],
    serviceRules: [{ service_record_id: serviceId, online_enabled: true, public_name: null, price_visibility: 'inherit' }],
    staffRules: [],
  });
  const user = (fields) => ({
    action: 'create', appUserId: 'user-9', authUserId: '', email: 'new@clinic.test', temporaryPassword: 'temp-pass-1',
    displayName: 'Deniz', role: 'Personel', permissions: [], linkedStaffId: null, isActive: true, ...fields,
  });

  const rpc = (name, body) => () => api.rpc(name, body, a.token);
  const fn = (name, body) => () => api.fn(name, { businessId: a.businessId, ...body }, a.token);
  for (const [name, call] of [
    ['record id', rpc('upsert_salon_record', record({ p_record_id: huge(8000) }))],
    ['record type', rpc('upsert_salon_record', record({ p_entity_type: huge(8000) }))],
    ['record checksum', rpc('upsert_salon_record', record({ p_checksum: huge(100000) }))],
    ['record device id', rpc('upsert_salon_record', record({ p_device_id: huge(100000) }))],
    ['stock transfer id', rpc('apply_stock_transfer_transition_v2', transfer(huge(8000)))],
    ['business name at sign-up', async () => {
      const up = await api.post('/auth/v1/signup', {
        email: 'sign-up@clinic.test', password: 'sign-up-pass-1', data: { vorla_self_registration: 'true' },
      });
      return api.rpc('complete_self_registration', { p_name: huge(100000), p_owner_name: 'x' }, up.body.access_token);
    }],
    ['reserved appointment id', fn('vorla-booking-admin', reserve({ appointmentId: huge(8000) }))],
    ['reserved staff id', fn('vorla-booking-admin', reserve({ staffId: huge(8000) }))],
    ['released appointment id', fn('vorla-booking-admin', { action: 'release', appointmentId: huge(8000) })],
    ['bootstrap appointment id', fn('vorla-booking-admin', {
      action: 'enable',
      appointments: [{ appointment_record_id: huge(8000), service_record_id: 's', staff_record_id: 't',
        branch_record_id: 'branch-main', starts_at: '2099-03-10T09:00:00Z', duration_minutes: 30 }],
    })],
    ['online service id', fn('vorla-booking-admin', config(huge(8000)))],
    ['online page description', fn('vorla-booking-admin', config('svc-1', huge(100000)))],
    ['business id of a call', fn('vorla-booking-admin', { action: 'status', businessId: huge(100000) })],
    ['login e-mail', fn('manage-business-user', user({ email: `${huge(8000)}@clinic.test` }))],
    ['login display name', fn('manage-business-user', user({ displayName: huge(100000) }))],
    ['login app user id', fn('manage-business-user', user({ appUserId: huge(100000) }))],
    ['login password', fn('manage-business-user', user({ temporaryPassword: huge(100) }))],
    ['login permission list', fn('manage-business-user', user({ permissions: Array(5000).fill('cashView') }))],
    ['a NUL character', fn('manage-business-user', user({ displayName: 'De\u0000niz' }))],
  ]) {
    const answer = await call();
    // A 4xx, or the refusal form the stock transfer procedure answers the program with.
    const refused = (answer.status >= 400 && answer.status < 500) || (answer.status === 200 && answer.body?.ok === false);
    assert.ok(refused, `${name}: ${answer.status} ${JSON.stringify(answer.body).slice(0, 300)}`);
    assert.equal(typeof answer.body?.message, 'string', name);
    assert.match(answer.body.message, TURKISH, `${name}: ${answer.body.message}`);
    assert.ok(answer.body.message.length < 200, name);
  }
  // Nothing of it was stored.
  const stored = await server.server.db.query(
    `select (select count(*)::int from public.salon_records) as records,
            (select count(*)::int from public.booking_requests) as slots,
            (select count(*)::int from public.business_user_profiles) as profiles,
            (select count(*)::int from public.businesses) as businesses`);
  assert.deepEqual(stored.rows[0], { records: 0, slots: 0, profiles: 1, businesses: 1 });

  // Values at the bounds still pass.
  const longest = 'r'.repeat(255);
  assert.equal((await api.rpc('upsert_salon_record',
    record({ p_record_id: longest, p_entity_type: 'c'.repeat(64), p_payload: { id: longest } }), a.token)).body.ok, true);
  assert.equal((await api.fn('vorla-booking-admin', { businessId: a.businessId, ...reserve({ appointmentId: longest }) },
    a.token)).body.ok, true);
});
