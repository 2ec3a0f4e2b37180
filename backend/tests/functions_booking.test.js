import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer, client } from './functions_fixture.js';
import { slugify } from '../supabase/functions/vorla-booking-admin/handler.js';

let server;
let api;
let a;
let b;
let staffToken;

before(async () => {
  server = await startTestServer({ quiet: !process.env.VORLA_TEST_LOG });
  api = client(server);
  a = await api.registerBusiness('Patili Klinik');
  b = await api.registerBusiness('Minik Dostlar');
  // A staff member who manages only his own appointments.
  const made = await api.fn('manage-business-user', {
    businessId: a.businessId, action: 'create', appUserId: 'user-5', email: 'vet@clinic.test',
    temporaryPassword: 'vet-pass-11', displayName: 'Vet', role: 'Personel',
    permissions: ['appointmentsView', 'appointmentsManage'], linkedStaffId: 'staff-1', isActive: true,
  }, a.token);
  assert.equal(made.status, 200);
  staffToken = await api.signIn('vet@clinic.test', 'vet-pass-11');
  // The staff members the logins are linked to: staff-1 of the main branch, staff-b2 of branch-2.
  for (const [id, branchIds] of [['staff-1', ['branch-main']], ['staff-b2', ['branch-2']]]) {
    const stored = await api.rpc('upsert_salon_record', {
      p_business_id: a.businessId, p_entity_type: 'staff', p_record_id: id, p_expected_version: 0,
      p_payload: { id, name: id, branchIds }, p_checksum: id, p_device_id: 'test', p_deleted: false,
    }, a.token);
    assert.equal(stored.body?.ok, true, JSON.stringify(stored.body));
  }
});
after(async () => server?.stop());

const booking = (token, business, action, fields = {}) =>
  api.fn('vorla-booking-admin', { businessId: business.businessId, action, ...fields }, token);

// A fixed day far ahead: the guard treats it as the future whenever the suite runs.
const slotTime = (h, m = 0) => new Date(Date.UTC(2099, 2, 10, h, m)).toISOString();
const slot = (appointmentId, staffId, startAt, durationMinutes = 30) => ({
  appointmentId, serviceId: 'svc-1', staffId, branchId: 'branch-main', startAt, durationMinutes,
});

test('vorla-booking-admin: reserve and release follow the slot rule', async () => {
  // Guard off: nothing is held.
  assert.deepEqual((await booking(staffToken, a, 'reserve', slot('appointment-1', 'staff-1', slotTime(9)))).body,
    { ok: true, active: false });

  const enabled = await booking(a.token, a, 'enable', {
    appointments: [{
      appointment_record_id: 'appointment-0', service_record_id: 'svc-1', staff_record_id: 'staff-1',
      branch_record_id: 'branch-main', starts_at: slotTime(8), duration_minutes: 60,
    }],
  });
  assert.equal(enabled.status, 200);
  assert.equal(enabled.body.enabled, true);
  assert.equal((await booking(staffToken, a, 'status')).body.enabled, true);

  const reserveAs = async (token, ...args) => (await booking(token, a, 'reserve', slot(...args))).body;
  const reserve = (...args) => reserveAs(staffToken, ...args);
  // The bootstrap appointment holds 08:00-09:00.
  assert.deepEqual(await reserve('appointment-1', 'staff-1', slotTime(8, 30)), { ok: false, reason: 'slot_taken', active: true });
  assert.deepEqual(await reserve('appointment-1', 'staff-1', slotTime(9)), { ok: true, active: true });
  // Touching ends do not overlap; another staff member is free; the appointment may move itself.
  assert.equal((await reserve('appointment-2', 'staff-1', slotTime(9, 30))).ok, true);
  assert.equal((await reserveAs(a.token, 'appointment-3', 'staff-2', slotTime(9))).ok, true);
  assert.equal((await reserve('appointment-1', 'staff-1', slotTime(9, 10), 20)).ok, true);
  assert.equal((await reserve('appointment-4', 'staff-1', slotTime(9, 15))).reason, 'slot_taken');

  for (const [fields, reason] of [
    [{ ...slot('appointment-5', 'staff-1', slotTime(12)), durationMinutes: 0 }, 'invalid_duration'],
    [{ ...slot('appointment-5', 'staff-1', slotTime(12)), durationMinutes: 12.5 }, 'invalid_duration'],
    [{ ...slot('', 'staff-1', slotTime(12)) }, 'invalid_ids'],
    [{ ...slot('appointment-5', 'staff-1', 'not a time') }, 'invalid_start'],
  ]) {
    assert.equal((await booking(staffToken, a, 'reserve', fields)).body.reason, reason);
  }

  // Releasing frees the slot for someone else.
  assert.deepEqual((await booking(staffToken, a, 'release', { appointmentId: 'appointment-1' })).body, { ok: true });
  assert.equal((await reserve('appointment-4', 'staff-1', slotTime(9, 10), 20)).ok, true);
  assert.deepEqual((await booking(staffToken, a, 'release', { appointmentId: 'never-reserved' })).body, { ok: true });

  // B's slots are its own, and B's owner cannot touch A's guard.
  await booking(b.token, b, 'enable', { appointments: [] });
  const inB = await booking(b.token, b, 'reserve', slot('appointment-1', 'staff-1', slotTime(9, 15)));
  assert.equal(inB.body.ok, true, JSON.stringify(inB.body));
  const foreign = await booking(b.token, a, 'release', { appointmentId: 'appointment-4' });
  assert.equal(foreign.status, 403);
  assert.equal(typeof foreign.body.message, 'string');

  assert.deepEqual((await booking(a.token, a, 'disable')).body, { ok: true, enabled: false });
  assert.equal((await booking(staffToken, a, 'status')).body.enabled, false);
});

test('vorla-booking-admin: online requests follow the appointment status and the slot rule', async () => {
  await booking(a.token, a, 'enable', { appointments: [] });
  // The public page's request, as the booking service would store it.
  const r = await fetch(`${server.url}/rest/v1/booking_requests`, {
    method: 'POST',
    headers: { apikey: server.serviceKey, authorization: `Bearer ${server.serviceKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({
      business_id: a.businessId, source: 'online', service_record_id: 'svc-1', staff_record_id: 'staff-9',
      starts_at: slotTime(14), duration_minutes: 30, status: 'pending', appointment_record_id: 'booking-abc',
      customer_name: 'Ali', phone_e164: '+905551112233',
    }),
  });
  assert.ok(r.status >= 200 && r.status < 300, String(r.status));

  // The request is staff-9's: the owner handles it (a staff login only his own staff member's).
  const sync = async (appointmentStatus) =>
    (await booking(a.token, a, 'syncAppointmentStatus', { appointmentId: 'booking-abc', appointmentStatus })).body;
  assert.deepEqual(await sync('cancelled'), { ok: true });
  assert.equal((await booking(a.token, a, 'reserve', slot('appointment-x', 'staff-9', slotTime(14)))).body.ok, true);
  assert.deepEqual(await sync('confirmed'), { ok: false, reason: 'slot_taken' });
  assert.deepEqual(await sync('teleported'), { ok: false, reason: 'invalid_status' });
  assert.deepEqual((await booking(staffToken, a, 'syncAppointmentStatus', {
    appointmentId: 'booking-none', appointmentStatus: 'confirmed',
  })).body, { ok: false, reason: 'invalid_id' });

  // The import reads it back with the status the program sent (the owner's; a staff login reads only
  // requests for his own staff member).
  const read = await fetch(`${server.url}/rest/v1/booking_requests?select=appointment_record_id,status&source=eq.online`, {
    headers: { apikey: server.anonKey, authorization: `Bearer ${a.token}` },
  });
  assert.deepEqual(await read.json(), [{ appointment_record_id: 'booking-abc', status: 'cancelled' }]);
  const staffRead = await fetch(`${server.url}/rest/v1/booking_requests?select=appointment_record_id&source=eq.online`, {
    headers: { apikey: server.anonKey, authorization: `Bearer ${staffToken}` },
  });
  assert.deepEqual(await staffRead.json(), []);
  await booking(a.token, a, 'disable');
});

test('vorla-booking-admin: configuration round trip, slug rule and settings rights', async () => {
  const config = {
    profile: {
      slug: '  Şirin Patiler İzmir ', branch_record_id: 'branch-main', approval_mode: 'auto',
      slot_interval_minutes: 15, min_lead_minutes: 120, max_advance_days: 30, allow_any_staff: false,
      allow_customer_cancel: true, customer_cancel_lead_minutes: 60, default_price_visibility: 'from',
      public_description: 'Açıklama', public_logo_url: '', business_phone: '0232 111 22 33', public_address: 'Alsancak',
      show_phone: true, show_address: true, show_hours: true, shortcut_enabled: false, shortcut_name: 'Patili',
    },
    hours: [
      { weekday: 1, opens_at: '09:00', closes_at: '18:30', sort_order: 0 },
      { weekday: 3, opens_at: '10:00', closes_at: '17:00', sort_order: 0 },
    ],
    serviceRules: [{ service_record_id: 'svc-1', online_enabled: true, public_name: null, price_visibility: 'inherit', buffer_before_minutes: 5, buffer_after_minutes: 10 }],
    staffRules: [{ staff_record_id: 'staff-1', online_enabled: true, public_name: null, sort_order: 0, schedule_mode: 'inherit' }],
  };
  const saved = await booking(a.token, a, 'saveConfig', config);
  assert.equal(saved.status, 200, JSON.stringify(saved.body));

  const loaded = (await booking(a.token, a, 'getConfig')).body;
  assert.equal(loaded.profile.slug, 'sirin-patiler-izmir');
  assert.equal(loaded.profile.approval_mode, 'auto');
  assert.equal(loaded.profile.slot_interval_minutes, 15);
  assert.equal(loaded.profile.enabled, false);
  assert.equal(loaded.business.contact_phone, '0232 111 22 33');
  assert.equal(loaded.business.name, 'Patili Klinik');
  assert.deepEqual(loaded.hours, config.hours);
  assert.deepEqual(loaded.serviceRules, config.serviceRules);
  assert.deepEqual(loaded.staffRules, config.staffRules);
  assert.equal(typeof loaded.publicUrl, 'string');

  // Another business cannot take the address; bad values are refused with a message.
  const clash = await booking(b.token, b, 'saveConfig', { ...config, profile: { ...config.profile, slug: 'ŞİRİN patiler izmir' } });
  assert.equal(clash.status, 409);
  assert.match(clash.body.message, /başka bir işletme/);
  for (const profile of [{ slot_interval_minutes: 500 }, { approval_mode: 'AUTO' }, { show_phone: 'true' }]) {
    const bad = await booking(a.token, a, 'saveConfig', { ...config, profile: { ...config.profile, ...profile } });
    assert.equal(bad.status, 400, JSON.stringify(profile));
    assert.equal(typeof bad.body.message, 'string');
  }
  const badHours = await booking(a.token, a, 'saveConfig', { ...config, hours: [{ weekday: 2, opens_at: '18:00', closes_at: '09:00' }] });
  assert.equal(badHours.status, 400);
  assert.equal((await booking(a.token, a, 'getConfig')).body.hours.length, 2); // refused saves change nothing

  // Settings need the owner role or appointmentsAllStaff; staff gets the program's own text.
  for (const action of ['getConfig', 'saveConfig', 'uploadLogo', 'enable', 'disable']) {
    const refused = await booking(staffToken, a, action, action === 'saveConfig' ? config : {});
    assert.equal(refused.status, 403, action);
    assert.equal(refused.body.message, 'Online randevu ayarlarını yönetme yetkiniz yok.');
  }
  const badLogo = await booking(a.token, a, 'uploadLogo', { logoBase64: 'aGVsbG8=', logoMimeType: 'image/gif' });
  assert.equal(badLogo.status, 400);
});

test('slugify matches the settings page rule', () => {
  for (const [input, expected] of [
    ['Şirin Patiler Veteriner Kliniği', 'sirin-patiler-veteriner-klinigi'],
    ['  --Çiçek & Şule--  ', 'cicek-sule'],
    ['İzmir 2', 'izmir-2'],
    ['!!!', 'isletme'],
    ['', 'isletme'],
    ['a'.repeat(70), 'a'.repeat(64)],
    [`${'a'.repeat(63)} b`, `${'a'.repeat(63)}-`],
  ]) {
    assert.equal(slugify(input), expected, input);
  }
});

test('vorla-booking-admin: reserve takes only a real time of sane years', async () => {
  await booking(a.token, a, 'enable', { appointments: [] });
  for (const [startAt, ok] of [
    ['infinity', false], ['-infinity', false], ['now', false], ['today', false], ['epoch', false],
    ['294276-12-31T23:59:59Z', false], ['1999-12-31T23:00:00Z', false], ['2200-01-01T00:00:00Z', false],
    ['2099-03-10', false], ['2099-02-30T10:00:00Z', false], [20990310, false], [null, false],
    ['2099-03-11T10:00:00.000Z', true], ['2099-03-11T13:30:00+03:00', true],
  ]) {
    const answer = await booking(staffToken, a, 'reserve', slot(`appointment-t-${String(startAt)}`, 'staff-1', startAt));
    assert.equal(answer.status, 200, String(startAt));
    assert.deepEqual(answer.body, ok ? { ok: true, active: true } : { ok: false, reason: 'invalid_start', active: true },
      String(startAt));
  }
  // The bootstrap skips such entries the same way.
  const enabled = await booking(a.token, a, 'enable', {
    appointments: ['infinity', '2099-03-12T09:00:00Z'].map((startsAt, i) => ({
      appointment_record_id: `appointment-b-${i}`, service_record_id: 'svc-1', staff_record_id: 'staff-1',
      branch_record_id: 'branch-main', starts_at: startsAt, duration_minutes: 30,
    })),
  });
  assert.equal(enabled.body.bootstrapped, 1);
  await booking(a.token, a, 'disable');
});

test('vorla-booking-admin: a staff login reserves and frees only his own staff member\'s slots', async () => {
  const makeLogin = async (email, permissions, linkedStaffId) => {
    const made = await api.fn('manage-business-user', {
      businessId: a.businessId, action: 'create', appUserId: email, email, temporaryPassword: 'login-pass-1',
      displayName: 'X', role: 'Personel', permissions, linkedStaffId, isActive: true,
    }, a.token);
    assert.equal(made.status, 200, JSON.stringify(made.body));
    return api.signIn(email, 'login-pass-1');
  };
  const allStaff = await makeLogin('desk@clinic.test', ['appointmentsView', 'appointmentsManage', 'appointmentsAllStaff'], null);
  const unlinked = await makeLogin('unlinked@clinic.test', ['appointmentsView', 'appointmentsManage'], null);
  await booking(a.token, a, 'enable', { appointments: [] });
  assert.equal((await booking(a.token, a, 'reserve', slot('appointment-o', 'staff-2', slotTime(15)))).body.ok, true);
  assert.equal((await booking(staffToken, a, 'reserve', slot('appointment-s', 'staff-1', slotTime(15)))).body.ok, true);

  const CREATE = 'Bu personel için randevu oluşturma yetkiniz yok.';
  const EDIT = 'Randevu düzenleme yetkiniz yok.';
  const status = (appointmentId) => ({ appointmentId, appointmentStatus: 'cancelled' });
  for (const [who, token, action, fields, refusal] of [
    ['staff', staffToken, 'reserve', slot('appointment-n', 'staff-2', slotTime(16)), CREATE],
    ['staff', staffToken, 'reserve', slot('appointment-o', 'staff-1', slotTime(17)), CREATE], // taking it over
    ['staff', staffToken, 'release', { appointmentId: 'appointment-o' }, EDIT],
    ['staff', staffToken, 'syncAppointmentStatus', status('appointment-o'), EDIT],
    ['unlinked', unlinked, 'reserve', slot('appointment-u', 'staff-1', slotTime(18)), CREATE],
    ['unlinked', unlinked, 'release', { appointmentId: 'appointment-s' }, EDIT],
    ['staff', staffToken, 'reserve', slot('appointment-s', 'staff-1', slotTime(16)), null], // his own, moved
    ['staff', staffToken, 'release', { appointmentId: 'appointment-s' }, null],
    ['staff', staffToken, 'release', { appointmentId: 'appointment-never' }, null],
    ['all staff', allStaff, 'reserve', slot('appointment-d', 'staff-2', slotTime(18)), null],
    ['all staff', allStaff, 'release', { appointmentId: 'appointment-o' }, null],
  ]) {
    const answer = await booking(token, a, action, fields);
    const label = `${who} ${action} ${fields.appointmentId}`;
    if (refusal) {
      assert.equal(answer.status, 403, label);
      assert.equal(answer.body.message, refusal, label);
    } else {
      assert.equal(answer.status, 200, label);
      assert.equal(answer.body.ok, true, `${label}: ${JSON.stringify(answer.body)}`);
    }
  }
  // The refused calls left staff-2's slot as it was until the desk freed it.
  const rows = await fetch(`${server.url}/rest/v1/booking_requests?select=appointment_record_id,staff_record_id,status&appointment_record_id=eq.appointment-o`, {
    headers: { apikey: server.anonKey, authorization: `Bearer ${a.token}` },
  });
  assert.deepEqual(await rows.json(), [{ appointment_record_id: 'appointment-o', staff_record_id: 'staff-2', status: 'cancelled' }]);
  await booking(a.token, a, 'disable');
});
