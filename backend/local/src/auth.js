// The auth endpoints (/auth/v1/...) with the answers and error shapes of the
// hosted auth server, plus the admin operations edge functions use.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError, readJson, sendJson, sendEmpty } from './http.js';
import { signJwt, verifyJwt, JwtError } from './jwt.js';

const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const MAX_EMAIL_LENGTH = 254;
const RECOVERY_INTERVAL_SECONDS = 60;

export function authError(status, code, msg, extra = {}) {
  return new HttpError(status, { code: status, error_code: code, msg, ...extra }, { 'x-sb-error-code': code });
}

const hashToken = (token) => crypto.createHash('sha256').update(token).digest('hex');
const newToken = () => crypto.randomBytes(24).toString('base64url');

const USER_COLUMNS = `id, aud, role, email, email_confirmed_at, confirmation_sent_at, recovery_sent_at,
  last_sign_in_at, raw_app_meta_data, raw_user_meta_data, created_at, updated_at, is_anonymous`;

function iso(value) {
  if (value == null) return undefined;
  return value instanceof Date ? value.toISOString() : String(value);
}

export function userJson(row) {
  const identityId = row.id;
  const confirmed = iso(row.email_confirmed_at);
  return {
    id: row.id,
    aud: row.aud ?? 'authenticated',
    role: row.role ?? 'authenticated',
    email: row.email,
    email_confirmed_at: confirmed,
    phone: '',
    confirmation_sent_at: iso(row.confirmation_sent_at),
    confirmed_at: confirmed,
    recovery_sent_at: iso(row.recovery_sent_at),
    last_sign_in_at: iso(row.last_sign_in_at),
    app_metadata: row.raw_app_meta_data ?? {},
    user_metadata: row.raw_user_meta_data ?? {},
    identities: [
      {
        identity_id: identityId,
        id: row.id,
        user_id: row.id,
        identity_data: { email: row.email, email_verified: Boolean(confirmed), phone_verified: false, sub: row.id },
        provider: 'email',
        last_sign_in_at: iso(row.last_sign_in_at),
        created_at: iso(row.created_at),
        updated_at: iso(row.updated_at),
        email: row.email,
      },
    ],
    created_at: iso(row.created_at),
    updated_at: iso(row.updated_at),
    is_anonymous: Boolean(row.is_anonymous),
  };
}

// A request body as the hosted server reads it: null stands for no fields,
// anything else that is not an object is refused.
async function readObject(req) {
  const body = await readJson(req, () => authError(400, 'bad_json', 'Could not parse request body as JSON'));
  if (body === null) return {};
  if (typeof body !== 'object' || Array.isArray(body)) throw authError(400, 'bad_json', 'Could not parse request body as JSON');
  return body;
}

export class Auth {
  constructor({ db, secrets, url, dataDir, emailConfirmation, jwtExpiry, minPasswordLength, accessTokenHook = null, log }) {
    this.db = db;
    this.accessTokenHook = accessTokenHook;
    this.secrets = secrets;
    this.url = url;
    this.dataDir = dataDir;
    this.emailConfirmation = emailConfirmation;
    this.jwtExpiry = jwtExpiry;
    this.minPasswordLength = minPasswordLength;
    this.log = log;
    this.mailFile = path.join(dataDir, 'mail', 'outbox.log');
  }

  // ---- helpers -----------------------------------------------------------
  async userById(id) {
    const r = await this.db.query(`select ${USER_COLUMNS} from auth.users where id = $1 and deleted_at is null`, [id]);
    return r.rows[0] ?? null;
  }

  async userByEmail(email) {
    const r = await this.db.query(`select ${USER_COLUMNS}, encrypted_password from auth.users where email = $1 and deleted_at is null`, [email]);
    return r.rows[0] ?? null;
  }

  checkPassword(password) {
    if (typeof password !== 'string' || password.length === 0) {
      throw authError(422, 'validation_failed', 'Signup requires a valid password');
    }
    if (password.length < this.minPasswordLength) {
      throw authError(422, 'weak_password', `Password should be at least ${this.minPasswordLength} characters.`, {
        weak_password: { reasons: ['length'] },
      });
    }
  }

  // An address longer than any mail system takes is refused before it reaches
  // the database, whose unique index would fail on it.
  normalizeEmail(email) {
    const value = typeof email === 'string' ? email.trim().toLowerCase() : '';
    if (value.length > MAX_EMAIL_LENGTH) {
      throw authError(400, 'validation_failed', `Unable to validate email address: longer than ${MAX_EMAIL_LENGTH} characters`);
    }
    if (!EMAIL_RE.test(value)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    return value;
  }

  // Records an e-mail that a hosted project would send; there is no mail server.
  recordMail(kind, email, link) {
    fs.mkdirSync(path.dirname(this.mailFile), { recursive: true, mode: 0o700 });
    const line = JSON.stringify({ at: new Date().toISOString(), kind, email, link });
    fs.appendFileSync(this.mailFile, `${line}\n`, { mode: 0o600 });
    this.log(`[mail] ${kind} for ${email} recorded in ${this.mailFile}`);
  }

  verifyLink(type, token, redirectTo) {
    const u = new URL(`${this.url}/auth/v1/verify`);
    u.searchParams.set('token', token);
    u.searchParams.set('type', type);
    if (redirectTo) u.searchParams.set('redirect_to', redirectTo);
    return u.toString();
  }

  accessClaims(user, sessionId, method) {
    const now = Math.floor(Date.now() / 1000);
    return {
      aud: 'authenticated',
      exp: now + this.jwtExpiry,
      iat: now,
      iss: `${this.url}/auth/v1`,
      sub: user.id,
      email: user.email,
      phone: '',
      app_metadata: user.raw_app_meta_data ?? {},
      user_metadata: user.raw_user_meta_data ?? {},
      role: 'authenticated',
      aal: 'aal1',
      amr: [{ method, timestamp: now }],
      session_id: sessionId,
      is_anonymous: false,
    };
  }

  // The claims after the project's access token hook, which the hosted server
  // asks before every token it issues (sign-in, sign-up, links, refresh); the
  // hook's refusal is the answer. q runs in the transaction of the token, so a
  // refusal leaves nothing behind.
  async hookedClaims(q, claims, authenticationMethod) {
    const hook = this.accessTokenHook;
    if (!hook || ![hook.schema, hook.name].every((part) => /^[a-z_][a-z0-9_]*$/.test(part ?? ''))) return claims;
    // A database without the project's migrations has no hook to ask.
    const known = await q(`select to_regprocedure($1) is not null as ok`, [`${hook.schema}.${hook.name}(jsonb)`]);
    if (!known.rows[0].ok) return claims;
    const event = { user_id: claims.sub, claims, authentication_method: authenticationMethod };
    const r = await q(`select "${hook.schema}"."${hook.name}"($1::jsonb) as answer`, [JSON.stringify(event)]);
    const answer = r.rows[0].answer ?? {};
    const error = answer.error;
    if (error && typeof error.message === 'string' && error.message !== '') {
      const status = Number.isInteger(error.http_code) && error.http_code >= 400 && error.http_code < 600 ? error.http_code : 500;
      throw new HttpError(status, { code: status, msg: error.message });
    }
    return answer.claims && typeof answer.claims === 'object' && !Array.isArray(answer.claims) ? answer.claims : claims;
  }

  async accessToken(q, user, sessionId, method, authenticationMethod = method) {
    const claims = await this.hookedClaims(q, this.accessClaims(user, sessionId, method), authenticationMethod);
    return { token: signJwt(claims, this.secrets.jwtSecret), claims };
  }

  async issueRefresh(q, userId, sessionId, parent = null) {
    const token = newToken();
    await q(`insert into auth.refresh_tokens (token, user_id, session_id, parent) values ($1, $2, $3, $4)`, [
      hashToken(token),
      userId,
      sessionId,
      parent,
    ]);
    return token;
  }

  async newSession(user, method = 'password') {
    const { refreshToken, access } = await this.db.transaction(async (tx) => {
      const q = (text, params) => tx.query(text, params);
      const s = await q(`insert into auth.sessions (user_id) values ($1) returning id`, [user.id]);
      await q(`update auth.users set last_sign_in_at = now() where id = $1`, [user.id]);
      const token = await this.issueRefresh(q, user.id, s.rows[0].id);
      return { refreshToken: token, access: await this.accessToken(q, user, s.rows[0].id, method) };
    });
    return this.sessionJson(await this.userById(user.id), refreshToken, access);
  }

  sessionJson(user, refreshToken, { token, claims }) {
    return {
      access_token: token,
      token_type: 'bearer',
      expires_in: this.jwtExpiry,
      expires_at: claims.exp,
      refresh_token: refreshToken,
      user: userJson(user),
    };
  }

  // Verifies a bearer token as the auth server does for its own endpoints:
  // signature, expiry, and a session that still exists.
  async requireUser(req) {
    const header = req.headers.authorization || '';
    const m = /^Bearer\s+(.+)$/i.exec(header);
    if (!m) throw authError(401, 'no_authorization', 'This endpoint requires a Bearer token');
    let claims;
    try {
      claims = verifyJwt(m[1], this.secrets.jwtSecret);
    } catch (err) {
      if (err instanceof JwtError && err.reason === 'expired') {
        throw authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired');
      }
      throw authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature, signature is invalid');
    }
    if (claims.role !== 'authenticated' || !claims.sub) throw authError(403, 'bad_jwt', 'invalid claim: missing sub claim');
    if (claims.session_id) {
      const s = await this.db.query(`select 1 from auth.sessions where id = $1`, [claims.session_id]);
      if (s.rows.length === 0) throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    }
    const user = await this.userById(claims.sub);
    if (!user) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    return { claims, user };
  }

  // ---- endpoints ---------------------------------------------------------
  async handle(req, res, route, url) {
    try {
      return await this.route(req, res, route, url);
    } catch (err) {
      // Data errors of the database (a NUL character, a bad encoding) come from the request.
      if (typeof err?.code === 'string' && /^22[0-9A-Z]{3}$/.test(err.code)) {
        throw authError(400, 'validation_failed', 'The request contains values that cannot be stored.');
      }
      throw err;
    }
  }

  async route(req, res, route, url) {
    const method = req.method;
    if (route === 'signup' && method === 'POST') return this.signup(req, res, url);
    if (route === 'token' && method === 'POST') return this.token(req, res, url);
    if (route === 'user' && method === 'GET') {
      const { user } = await this.requireUser(req);
      return sendJson(res, 200, userJson(user));
    }
    if (route === 'user' && method === 'PUT') return this.updateUser(req, res);
    if (route === 'logout' && method === 'POST') return this.logout(req, res, url);
    if (route === 'recover' && method === 'POST') return this.recover(req, res, url);
    if (route === 'verify' && (method === 'GET' || method === 'POST')) return this.verify(req, res, url);
    if (route === 'settings' && method === 'GET') {
      return sendJson(res, 200, {
        external: { email: true, phone: false },
        disable_signup: false,
        mailer_autoconfirm: !this.emailConfirmation,
        phone_autoconfirm: false,
        sms_provider: '',
      });
    }
    if (route === 'health' && method === 'GET') return sendJson(res, 200, { name: 'GoTrue', description: 'local' });
    throw authError(404, 'not_found', 'Not Found');
  }

  async signup(req, res, url) {
    const body = await readObject(req);
    const email = this.normalizeEmail(body.email);
    this.checkPassword(body.password);
    const data = body.data && typeof body.data === 'object' && !Array.isArray(body.data) ? body.data : {};
    if (await this.userByEmail(email)) throw authError(422, 'user_already_exists', 'User already registered');
    const confirmToken = this.emailConfirmation ? newToken() : null;
    let user;
    try {
      const r = await this.db.query(
        `insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at,
           confirmation_token, confirmation_sent_at)
         values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3, $4, $5, $6)
         returning ${USER_COLUMNS}`,
        [
          email,
          body.password,
          JSON.stringify(data),
          this.emailConfirmation ? null : new Date(),
          confirmToken ? hashToken(confirmToken) : null,
          confirmToken ? new Date() : null,
        ],
      );
      user = r.rows[0];
    } catch (err) {
      if (err.code === '23505') throw authError(422, 'user_already_exists', 'User already registered');
      throw err;
    }
    if (this.emailConfirmation) {
      const redirect = url.searchParams.get('redirect_to') || body.options?.emailRedirectTo;
      this.recordMail('signup', email, this.verifyLink('signup', confirmToken, redirect));
      return sendJson(res, 200, userJson(user));
    }
    return sendJson(res, 200, await this.newSession(user));
  }

  async token(req, res, url) {
    const grant = url.searchParams.get('grant_type');
    const body = await readObject(req);
    if (grant === 'password') {
      const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
      const password = typeof body.password === 'string' ? body.password : '';
      const row = email ? await this.userByEmail(email) : null;
      let ok = false;
      if (row && row.encrypted_password) {
        const r = await this.db.query(`select extensions.crypt($1, $2) = $2 as ok`, [password, row.encrypted_password]);
        ok = r.rows[0].ok;
      }
      if (!ok) throw authError(400, 'invalid_credentials', 'Invalid login credentials');
      if (!row.email_confirmed_at) throw authError(400, 'email_not_confirmed', 'Email not confirmed');
      return sendJson(res, 200, await this.newSession(row));
    }
    if (grant === 'refresh_token') {
      const given = typeof body.refresh_token === 'string' ? body.refresh_token : '';
      if (!given) throw authError(400, 'validation_failed', 'refresh_token required');
      const result = await this.db.transaction(async (tx) => {
        const q = (t, p) => tx.query(t, p);
        const r = await q(`select id, user_id, session_id, revoked from auth.refresh_tokens where token = $1 for update`, [hashToken(given)]);
        const row = r.rows[0];
        if (!row) return { error: authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found') };
        if (row.revoked) {
          // A rotated token came back: treat the session as stolen and end it.
          await q(`delete from auth.sessions where id = $1`, [row.session_id]);
          return { error: authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used') };
        }
        const u = await q(`select ${USER_COLUMNS} from auth.users where id = $1 and deleted_at is null`, [row.user_id]);
        if (!u.rows[0]) return { error: authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found') };
        // Before the rotation: a refused token stays as it was.
        const access = await this.accessToken(q, u.rows[0], row.session_id, 'password', 'token_refresh');
        await q(`update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1`, [row.id]);
        await q(`update auth.sessions set updated_at = now() where id = $1`, [row.session_id]);
        const token = await this.issueRefresh(q, row.user_id, row.session_id, hashToken(given));
        return { token, user: u.rows[0], access };
      });
      if (result.error) throw result.error;
      return sendJson(res, 200, this.sessionJson(result.user, result.token, result.access));
    }
    throw authError(400, 'unsupported_grant_type', 'unsupported_grant_type');
  }

  async updateUser(req, res) {
    const { user } = await this.requireUser(req);
    const body = await readObject(req);
    const updated = await this.applyUserUpdate(user.id, body, { requireDifferentPassword: true });
    return sendJson(res, 200, userJson(updated));
  }

  // Shared by PUT /user and the admin update. Fields: email, password, data
  // (merged into the user metadata, as the hosted server does).
  async applyUserUpdate(id, body, { requireDifferentPassword = false, metadataKey = 'data' } = {}) {
    const sets = [];
    const params = [id];
    if (body.email !== undefined && body.email !== null) {
      const email = this.normalizeEmail(body.email);
      const other = await this.userByEmail(email);
      if (other && other.id !== id) throw authError(422, 'email_exists', 'A user with this email address has already been registered');
      params.push(email);
      sets.push(`email = $${params.length}`);
    }
    if (body.password !== undefined && body.password !== null) {
      this.checkPassword(body.password);
      if (requireDifferentPassword) {
        const r = await this.db.query(`select extensions.crypt($2, encrypted_password) = encrypted_password as same from auth.users where id = $1`, [id, body.password]);
        if (r.rows[0]?.same) throw authError(422, 'same_password', 'New password should be different from the old password.');
      }
      params.push(body.password);
      sets.push(`encrypted_password = extensions.crypt($${params.length}, extensions.gen_salt('bf', 10))`);
    }
    const meta = body[metadataKey];
    if (meta && typeof meta === 'object' && !Array.isArray(meta)) {
      params.push(JSON.stringify(meta));
      sets.push(`raw_user_meta_data = raw_user_meta_data || $${params.length}::jsonb`);
    }
    if (body.email_confirm === true) sets.push(`email_confirmed_at = coalesce(email_confirmed_at, now())`);
    if (sets.length > 0) {
      try {
        await this.db.query(`update auth.users set ${sets.join(', ')}, updated_at = now() where id = $1`, params);
      } catch (err) {
        if (err.code === '23505') throw authError(422, 'email_exists', 'A user with this email address has already been registered');
        throw err;
      }
    }
    const updated = await this.userById(id);
    if (!updated) throw authError(404, 'user_not_found', 'User not found');
    return updated;
  }

  async logout(req, res, url) {
    const { claims } = await this.requireUser(req);
    const scope = url.searchParams.get('scope') || 'global';
    if (scope === 'local') {
      await this.db.query(`delete from auth.sessions where id = $1`, [claims.session_id]);
    } else if (scope === 'others') {
      await this.db.query(`delete from auth.sessions where user_id = $1 and id <> $2`, [claims.sub, claims.session_id]);
    } else {
      await this.db.query(`delete from auth.sessions where user_id = $1`, [claims.sub]);
    }
    return sendEmpty(res, 204);
  }

  async recover(req, res, url) {
    const body = await readObject(req);
    const email = this.normalizeEmail(body.email);
    const row = await this.userByEmail(email);
    // Unknown addresses get the same answer, so the endpoint reveals nothing.
    if (row) {
      const r = await this.db.query(
        `select recovery_sent_at is not null and recovery_sent_at > now() - make_interval(secs => $2) as too_soon
           from auth.users where id = $1`,
        [row.id, RECOVERY_INTERVAL_SECONDS],
      );
      if (r.rows[0].too_soon) {
        throw authError(429, 'over_email_send_rate_limit', `For security purposes, you can only request this after ${RECOVERY_INTERVAL_SECONDS} seconds.`);
      }
      const token = newToken();
      await this.db.query(`update auth.users set recovery_token = $2, recovery_sent_at = now() where id = $1`, [row.id, hashToken(token)]);
      const redirect = url.searchParams.get('redirect_to') || body.redirect_to;
      this.recordMail('recovery', email, this.verifyLink('recovery', token, redirect));
    }
    return sendJson(res, 200, {});
  }

  // Opens a recovery or confirmation link: signs the user in and, for a
  // browser, redirects with the session in the fragment as the hosted server does.
  async verify(req, res, url) {
    let type = url.searchParams.get('type');
    let token = url.searchParams.get('token');
    let redirect = url.searchParams.get('redirect_to');
    if (req.method === 'POST') {
      const body = await readObject(req);
      type = body.type ?? type;
      token = body.token_hash ?? body.token ?? token;
      redirect = body.redirect_to ?? redirect;
    }
    const column = type === 'recovery' ? 'recovery_token' : type === 'signup' || type === 'email' ? 'confirmation_token' : null;
    if (!column || !token) throw authError(400, 'validation_failed', 'Verify requires a verification type and token');
    const sentColumn = column === 'recovery_token' ? 'recovery_sent_at' : 'confirmation_sent_at';
    const r = await this.db.query(
      `update auth.users set ${column} = null, email_confirmed_at = coalesce(email_confirmed_at, now())
        where ${column} = $1 and ${sentColumn} > now() - interval '1 day' returning id`,
      [hashToken(token)],
    );
    if (r.rows.length === 0) throw authError(403, 'otp_expired', 'Email link is invalid or has expired');
    const user = await this.userById(r.rows[0].id);
    const session = await this.newSession(user, type === 'recovery' ? 'otp' : 'email/signup');
    if (req.method === 'GET' && redirect) {
      const frag = new URLSearchParams({
        access_token: session.access_token,
        expires_at: String(session.expires_at),
        expires_in: String(session.expires_in),
        refresh_token: session.refresh_token,
        token_type: 'bearer',
        type,
      });
      res.writeHead(303, { Location: `${redirect}#${frag}` });
      return res.end();
    }
    return sendJson(res, 200, session);
  }

  // ---- admin operations for edge functions --------------------------------
  admin() {
    const wrap = (fn) => async (...args) => {
      try {
        return await fn(...args);
      } catch (err) {
        if (err instanceof HttpError) {
          const e = new Error(err.body.msg || err.message);
          e.status = err.status;
          e.code = err.body.error_code;
          throw e;
        }
        throw err;
      }
    };
    return {
      createUser: wrap(async ({ email, password, email_confirm = false, user_metadata = {} } = {}) => {
        const normalized = this.normalizeEmail(email);
        if (password !== undefined) this.checkPassword(password);
        if (await this.userByEmail(normalized)) {
          throw authError(422, 'email_exists', 'A user with this email address has already been registered');
        }
        const r = await this.db.query(
          `insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
           values ($1, case when $2::text is null then null else extensions.crypt($2, extensions.gen_salt('bf', 10)) end, $3, $4)
           returning ${USER_COLUMNS}`,
          [normalized, password ?? null, JSON.stringify(user_metadata ?? {}), email_confirm ? new Date() : null],
        );
        return { user: userJson(r.rows[0]) };
      }),
      getUserById: wrap(async (id) => {
        const user = await this.userById(id);
        if (!user) throw authError(404, 'user_not_found', 'User not found');
        return { user: userJson(user) };
      }),
      updateUserById: wrap(async (id, attrs = {}) => {
        const user = await this.applyUserUpdate(id, attrs, { metadataKey: 'user_metadata' });
        return { user: userJson(user) };
      }),
      deleteUser: wrap(async (id) => {
        const r = await this.db.query(`delete from auth.users where id = $1 returning id`, [id]);
        if (r.rows.length === 0) throw authError(404, 'user_not_found', 'User not found');
        return {};
      }),
    };
  }
}
