import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { signJwt } from '../local/src/jwt.js';
import { startFixtureServer, api, signUp } from './local_fixture.js';

let server;
let call;
before(async () => {
  server = await startFixtureServer();
  call = api(server);
});
after(async () => {
  await server?.stop();
});

// The same token, signed with the project's secret, expired a minute before it was issued.
const expire = (token) => {
  const claims = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
  const { jwtSecret } = JSON.parse(fs.readFileSync(path.join(server.dataDir, 'secrets.json'), 'utf8'));
  return signJwt({ ...claims, exp: claims.iat - 60 }, jwtSecret);
};

const tamper = (token) => {
  const [h, p, s] = token.split('.');
  const claims = JSON.parse(Buffer.from(p, 'base64url').toString());
  claims.sub = '00000000-0000-0000-0000-000000000000';
  return [h, Buffer.from(JSON.stringify(claims)).toString('base64url'), s].join('.');
};

test('auth: requests need the project key', async () => {
  assert.equal((await call('GET', '/rest/v1/items', { apikey: null })).status, 401);
  const wrong = await call('GET', '/rest/v1/items', { apikey: 'sb_publishable_wrong' });
  assert.deepEqual([wrong.status, wrong.json.message], [401, 'Invalid API key']);
  assert.match(server.anonKey, /^sb_publishable_[A-Za-z0-9_]{31}$/);
  const secrets = path.join(server.dataDir, 'secrets.json');
  assert.equal(fs.statSync(secrets).mode & 0o777, 0o600);
  const connection = JSON.parse(fs.readFileSync(path.join(server.dataDir, 'connection.json'), 'utf8'));
  assert.deepEqual(connection, { url: server.url, publishableKey: server.anonKey, anonKey: server.anonKey });
});

test('auth: tampered and expired tokens are refused everywhere', async () => {
  const session = await signUp(call, 'tamper@clinic.test');
  assert.equal((await call('GET', '/auth/v1/user', { token: session.access_token })).status, 200);
  const forged = tamper(session.access_token);
  const cases = [
    ['GET', '/auth/v1/user', 403, 'bad_jwt'],
    ['GET', '/rest/v1/items', 401, 'PGRST301'],
    ['GET', '/storage/v1/object/veterinary-lab-files/x/y.pdf', 401, 'InvalidJWT'],
    ['POST', '/functions/v1/echo', 401, 401],
  ];
  for (const [method, route, status, code] of cases) {
    const r = await call(method, route, { token: forged, body: method === 'POST' ? {} : undefined });
    assert.equal(r.status, status, route);
    assert.equal(r.json.error_code ?? r.json.error ?? r.json.code, code, route);
  }
  const old = expire(session.access_token);
  const expired = await call('GET', '/rest/v1/items', { token: old });
  assert.deepEqual([expired.status, expired.json.code, expired.json.message], [401, 'PGRST303', 'JWT expired']);
  const expiredAuth = await call('GET', '/auth/v1/user', { token: old });
  assert.deepEqual([expiredAuth.status, expiredAuth.json.error_code], [403, 'bad_jwt']);
  assert.match(expiredAuth.json.msg, /token is expired/);
  const expiredFile = await call('GET', '/storage/v1/object/veterinary-lab-files/x/y.pdf', { token: old });
  assert.deepEqual([expiredFile.status, expiredFile.json.message], [401, 'jwt expired']);
  // The refresh token still gives a fresh access token.
  const fresh = await call('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: session.refresh_token } });
  assert.equal(fresh.status, 200);
  assert.equal((await call('GET', '/rest/v1/items', { token: fresh.json.access_token })).status, 200);
});

test('auth: refresh tokens rotate and a reused one ends the session', async () => {
  const session = await signUp(call, 'rotate@clinic.test');
  const refresh = (token) => call('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: token } });
  const second = await refresh(session.refresh_token);
  assert.equal(second.status, 200);
  assert.notEqual(second.json.refresh_token, session.refresh_token);
  assert.equal(second.json.user.email, 'rotate@clinic.test');
  const reused = await refresh(session.refresh_token);
  assert.deepEqual([reused.status, reused.json.error_code], [400, 'refresh_token_already_used']);
  const afterTheft = await refresh(second.json.refresh_token);
  assert.deepEqual([afterTheft.status, afterTheft.json.error_code], [400, 'refresh_token_not_found']);
  const unknown = await refresh('nonsense');
  assert.deepEqual([unknown.status, unknown.json.error_code], [400, 'refresh_token_not_found']);
});

test('auth: sign-up and password errors answer the hosted codes', async () => {
  const cases = [
    [{ email: 'weak@clinic.test', password: '123' }, 422, 'weak_password'],
    [{ email: 'not-an-address', password: 'secret-123' }, 400, 'validation_failed'],
    [{ email: 'nopass@clinic.test' }, 422, 'validation_failed'],
  ];
  for (const [body, status, code] of cases) {
    const r = await call('POST', '/auth/v1/signup', { body });
    assert.deepEqual([r.status, r.json.error_code], [status, code], JSON.stringify(body));
  }
  await signUp(call, 'dup@clinic.test');
  const dup = await call('POST', '/auth/v1/signup', { body: { email: 'DUP@clinic.test', password: 'secret-123' } });
  assert.deepEqual([dup.status, dup.json.error_code, dup.json.msg], [422, 'user_already_exists', 'User already registered']);

  const session = await signUp(call, 'change@clinic.test', 'old-secret');
  const same = await call('PUT', '/auth/v1/user', { token: session.access_token, body: { password: 'old-secret' } });
  assert.deepEqual([same.status, same.json.error_code], [422, 'same_password']);
  const taken = await call('PUT', '/auth/v1/user', { token: session.access_token, body: { email: 'dup@clinic.test' } });
  assert.deepEqual([taken.status, taken.json.error_code], [422, 'email_exists']);
  const ok = await call('PUT', '/auth/v1/user', { token: session.access_token, body: { password: 'new-secret', email: 'changed@clinic.test' } });
  assert.equal(ok.status, 200);
  const login = (email, password) => call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
  assert.equal((await login('changed@clinic.test', 'old-secret')).status, 400);
  assert.equal((await login('changed@clinic.test', 'new-secret')).status, 200);

  // Logging out ends the session for the auth endpoints.
  const out = await call('POST', '/auth/v1/logout', { token: session.access_token });
  assert.equal(out.status, 204);
  const gone = await call('GET', '/auth/v1/user', { token: session.access_token });
  assert.deepEqual([gone.status, gone.json.error_code], [403, 'session_not_found']);
});

test('auth: recovery links are recorded, rate limited, and sign the user in', async () => {
  await signUp(call, 'forgot@clinic.test', 'lost-secret');
  const first = await call('POST', '/auth/v1/recover', { body: { email: 'forgot@clinic.test' } });
  assert.deepEqual([first.status, first.json], [200, {}]);
  const unknown = await call('POST', '/auth/v1/recover', { body: { email: 'nobody@clinic.test' } });
  assert.deepEqual([unknown.status, unknown.json], [200, {}]);
  const again = await call('POST', '/auth/v1/recover', { body: { email: 'forgot@clinic.test' } });
  assert.deepEqual([again.status, again.json.error_code], [429, 'over_email_send_rate_limit']);

  const outbox = fs.readFileSync(path.join(server.dataDir, 'mail', 'outbox.log'), 'utf8').trim().split('\n').map(JSON.parse);
  const mails = outbox.filter((m) => m.kind === 'recovery');
  assert.deepEqual(mails.map((m) => m.email), ['forgot@clinic.test']);
  const link = new URL(mails[0].link);
  const verified = await call('POST', '/auth/v1/verify', { body: { type: 'recovery', token: link.searchParams.get('token') } });
  assert.equal(verified.status, 200);
  const reset = await call('PUT', '/auth/v1/user', { token: verified.json.access_token, body: { password: 'found-secret' } });
  assert.equal(reset.status, 200);
  const reuse = await call('POST', '/auth/v1/verify', { body: { type: 'recovery', token: link.searchParams.get('token') } });
  assert.deepEqual([reuse.status, reuse.json.error_code], [403, 'otp_expired']);
});

test('auth: with e-mail confirmation on, sign-up signs nobody in until the link is opened', async () => {
  const confirming = await startFixtureServer({ emailConfirmation: true });
  try {
    const c = api(confirming);
    const up = await c('POST', '/auth/v1/signup', { body: { email: 'new@clinic.test', password: 'secret-123', data: { city: 'İzmir' } } });
    assert.equal(up.status, 200);
    assert.equal(up.json.access_token, undefined);
    assert.equal(up.json.email, 'new@clinic.test');
    assert.equal(up.json.user_metadata.city, 'İzmir');
    const early = await c('POST', '/auth/v1/token?grant_type=password', { body: { email: 'new@clinic.test', password: 'secret-123' } });
    assert.deepEqual([early.status, early.json.error_code, early.json.msg], [400, 'email_not_confirmed', 'Email not confirmed']);

    const mail = JSON.parse(fs.readFileSync(path.join(confirming.dataDir, 'mail', 'outbox.log'), 'utf8').trim());
    assert.equal(mail.kind, 'signup');
    const link = new URL(mail.link);
    link.searchParams.set('redirect_to', 'http://127.0.0.1:9/welcome');
    const opened = await fetch(link, { redirect: 'manual' });
    assert.equal(opened.status, 303);
    assert.match(opened.headers.get('location'), /^http:\/\/127\.0\.0\.1:9\/welcome#access_token=/);
    const later = await c('POST', '/auth/v1/token?grant_type=password', { body: { email: 'new@clinic.test', password: 'secret-123' } });
    assert.equal(later.status, 200);
  } finally {
    await confirming.stop();
  }
});
