import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startTestServer, client } from './functions_fixture.js';

let server;
let api;
let a;
let b;

before(async () => {
  server = await startTestServer({ quiet: !process.env.VORLA_TEST_LOG });
  api = client(server);
  a = await api.registerBusiness('Patili Klinik');
  b = await api.registerBusiness('Minik Dostlar');
});
after(async () => server?.stop());

const manage = (token, business, body) => api.fn('manage-business-user', { businessId: business.businessId, ...body }, token);
const fresh = (label) => `${label}-${randomUUID().slice(0, 8)}@clinic.test`;
const login = (email, password, extra = {}) => ({
  action: 'create', appUserId: `user-${randomUUID().slice(0, 8)}`, authUserId: '', email, temporaryPassword: password,
  displayName: 'Deniz', role: 'Personel', permissions: ['appointmentsView'], linkedStaffId: null, isActive: true, ...extra,
});
const context = async (token) => (await api.rpc('current_user_context_v2', { p_product_code: 'veterinary' }, token)).body;
const db = () => server.server.db;

// A login whose profile was never written, as a half-finished earlier attempt leaves it.
async function dropProfile(email) {
  await db().query(
    'delete from public.business_user_profiles where auth_user_id = (select id from auth.users where email = $1)', [email]);
}

test('manage-business-user: create takes over no existing login but the business\'s own unused one', async () => {
  const cases = [
    {
      name: 'a stranger who signed up but has no business yet',
      make: async (email) => {
        const up = await api.post('/auth/v1/signup', {
          email, password: 'stranger-pass-1', data: { vorla_self_registration: 'true', business_name: 'Kendi' },
        });
        assert.equal(up.status, 200);
        return 'stranger-pass-1';
      },
      takenOver: false,
    },
    {
      name: 'a login another business made and left without a profile',
      make: async (email) => {
        assert.equal((await manage(b.token, b, login(email, 'made-by-b-1'))).status, 200);
        await dropProfile(email);
        return 'made-by-b-1';
      },
      takenOver: false,
    },
    {
      name: 'a login this business made, left without a profile after someone signed in with it',
      make: async (email) => {
        assert.equal((await manage(a.token, a, login(email, 'made-by-a-1'))).status, 200);
        await api.signIn(email, 'made-by-a-1');
        await dropProfile(email);
        return 'made-by-a-1';
      },
      takenOver: false,
    },
    {
      name: 'a login this business made whose profile was never written and that nobody used',
      make: async (email) => {
        assert.equal((await manage(a.token, a, login(email, 'made-by-a-2'))).status, 200);
        await dropProfile(email);
        return 'made-by-a-2';
      },
      takenOver: true,
    },
  ];
  for (const { name, make, takenOver } of cases) {
    const email = fresh('existing');
    const ownPassword = await make(email);
    const answer = await manage(a.token, a, login(email, 'attacker-pass-1'));
    if (takenOver) {
      assert.equal(answer.status, 200, `${name}: ${JSON.stringify(answer.body)}`);
      assert.equal((await context(await api.signIn(email, 'attacker-pass-1'))).business.id, a.businessId, name);
      continue;
    }
    assert.equal(answer.status, 409, name);
    assert.equal(answer.body.message, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.', name);
    // The login keeps its password and gets no profile in the caller's business.
    const token = await api.signIn(email, ownPassword);
    assert.equal(await context(token), null, name);
    await assert.rejects(api.signIn(email, 'attacker-pass-1'), name);
  }

  // The stranger's session still makes his own business, not the caller's.
  const stranger = fresh('stranger');
  await cases[0].make(stranger);
  assert.equal((await manage(a.token, a, login(stranger, 'attacker-pass-2'))).status, 409);
  const token = await api.signIn(stranger, 'stranger-pass-1');
  const made = await api.rpc('complete_self_registration', { p_name: 'Kendi Klinik', p_owner_name: 'S' }, token);
  assert.equal(made.body.created, true);
  assert.notEqual(made.body.business_id, a.businessId);
});

test('manage-business-user: a user manager hands out only rights he holds and never changes his own', async () => {
  const managerEmail = fresh('manager');
  const managerRights = ['usersManage', 'customersView', 'customersManage', 'appointmentsView'];
  const made = await manage(a.token, a, login(managerEmail, 'manager-pass-1', { permissions: managerRights }));
  assert.equal(made.status, 200);
  const manager = { id: made.body.authUserId, token: await api.signIn(managerEmail, 'manager-pass-1') };
  const self = (permissions, linkedStaffId = null) => ({
    action: 'update', appUserId: '', authUserId: manager.id, email: managerEmail, displayName: 'Deniz',
    role: 'Personel', permissions, linkedStaffId, isActive: true,
  });
  const targetEmail = fresh('clerk');
  const target = await manage(a.token, a, login(targetEmail, 'clerk-pass-1', { permissions: ['customersView'] }));
  const other = (permissions, role = 'Personel') => ({
    action: 'update', appUserId: '', authUserId: target.body.authUserId, email: targetEmail, displayName: 'Ece',
    role, permissions, linkedStaffId: null, isActive: true,
  });
  const cashierEmail = fresh('cashier');
  const cashier = await manage(a.token, a, login(cashierEmail, 'cashier-pass-1', { permissions: ['cashView', 'cashManage'] }));
  const stronger = (permissions) => ({ ...other(permissions), authUserId: cashier.body.authUserId, email: cashierEmail });

  const OWN = 'Kendi yetkilerinizi değiştiremezsiniz.';
  const NOT_HELD = 'Kendinizde olmayan bir yetkiyi veremezsiniz.';
  for (const [name, body, refusal] of [
    ['himself one more right', self([...managerRights, 'cashManage']), OWN],
    ['himself every right', self(['dashboardView', 'usersManage', 'staffManage', 'cashManage', 'ticketsClosedDelete']), OWN],
    ['himself one right less', self(['usersManage', 'customersView']), OWN],
    ['himself another staff member, whose branches he would work in', self(managerRights, 'staff-all-branches'),
      'Kendi hesabınızın bağlı personelini değiştiremezsiniz.'],
    ['himself the same rights in another order, with an implied one named', self([...managerRights].reverse()), null],
    ['a new login a right he holds', login(fresh('new'), 'new-pass-111', { permissions: ['customersManage'] }), null],
    ['a new login a right he lacks', login(fresh('new'), 'new-pass-112', { permissions: ['cashView'] }), NOT_HELD],
    ['a new login the manager role, which brings the closed-ticket rights', login(fresh('new'), 'new-pass-113', {
      role: 'Yönetici', permissions: [] }), NOT_HELD],
    ['a new login through a repair a right he lacks', login(fresh('new'), 'new-pass-114', {
      action: 'repairCredentials', permissions: ['staffManage'] }), NOT_HELD],
    ['another login a right he lacks', other(['customersView', 'cashManage']), NOT_HELD],
    ['another login the rights it had and one he holds', other(['customersView', 'customersManage']), null],
    ['another login fewer rights', other(['customersView']), null],
    ['a login holding a right he lacks, even fewer rights', stronger(['cashView']),
      'Bu kullanıcının sizde olmayan yetkileri var; bu hesabı değiştiremezsiniz.'],
  ]) {
    const answer = await manage(manager.token, a, body);
    if (refusal === null) {
      assert.equal(answer.status, 200, `${name}: ${JSON.stringify(answer.body)}`);
    } else {
      assert.equal(answer.status, 403, name);
      assert.equal(answer.body.message, refusal, name);
    }
  }
  // Nothing of the refused calls was stored.
  const rights = (await context(manager.token)).permissions;
  assert.deepEqual([...rights].sort(), [...managerRights].sort());
  assert.deepEqual((await context(await api.signIn(targetEmail, 'clerk-pass-1'))).permissions, ['customersView']);
  assert.deepEqual((await context(await api.signIn(cashierEmail, 'cashier-pass-1'))).permissions, ['cashView', 'cashManage']);

  // The owner keeps full power over others.
  const granted = await manage(a.token, a, other(['cashManage', 'stockManage', 'ticketsClosedDelete', 'usersManage']));
  assert.equal(granted.status, 200, JSON.stringify(granted.body));
  assert.equal((await manage(a.token, a, other([], 'Yönetici'))).status, 200);
});

test('a switched-off login gets no new session from its refresh token and files no deletion request', async () => {
  const email = fresh('switched-off');
  const made = await manage(a.token, a, login(email, 'off-pass-11'));
  assert.equal(made.status, 200);
  const toggle = (isActive) => manage(a.token, a, { action: 'toggle', authUserId: made.body.authUserId, isActive });
  const session = (await api.post('/auth/v1/token?grant_type=password', { email, password: 'off-pass-11' })).body;
  const refresh = () => api.post('/auth/v1/token?grant_type=refresh_token', { refresh_token: session.refresh_token });
  assert.equal((await toggle(false)).status, 200);

  const OFF = 'Bu kullanıcı hesabı yönetici tarafından pasife alınmış.';
  const refused = await refresh();
  assert.deepEqual([refused.status, refused.body.msg], [403, OFF]);
  for (const [name, args] of [['request_current_account_deletion', { p_reason: '' }], ['cancel_current_account_deletion_request', {}]]) {
    const answer = await api.rpc(name, args, session.access_token);
    assert.deepEqual([answer.status, answer.body.message], [403, OFF], name);
  }
  assert.deepEqual((await api.rpc('mark_current_password_changed', {}, session.access_token)).body, { ok: false, message: OFF });
  // The password still signs in, and the context tells the program why it ends the session.
  assert.equal((await context(await api.signIn(email, 'off-pass-11'))).is_active, false);

  // The refusal rotated nothing: switched on again, the same refresh token goes on.
  assert.equal((await toggle(true)).status, 200);
  assert.equal((await refresh()).status, 200);
});
