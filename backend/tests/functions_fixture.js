// A running local server and a few HTTP helpers for the function suites.
import { randomUUID } from 'node:crypto';
import { startTestServer as startPgliteServer } from '../local/src/testing.js';
import { connectionFromEnv, openClonedDatabase } from './postgres/cluster.js';

// On PGlite by default; under backend/tests/postgres/run.js on a database of the PostgreSQL server.
export async function startTestServer(options = {}) {
  const connection = connectionFromEnv();
  const database = connection ? await openClonedDatabase(connection) : null;
  return startPgliteServer(database ? { ...options, database } : options);
}

export function client(server) {
  const headers = (token) => ({
    apikey: server.anonKey,
    'content-type': 'application/json',
    ...(token ? { authorization: `Bearer ${token}` } : {}),
  });
  async function post(path, body, token) {
    const res = await fetch(`${server.url}${path}`, { method: 'POST', headers: headers(token), body: JSON.stringify(body) });
    const text = await res.text();
    return { status: res.status, body: text ? JSON.parse(text) : null };
  }
  return {
    post,
    async signIn(email, password) {
      const r = await post('/auth/v1/token?grant_type=password', { email, password });
      if (r.status !== 200) throw new Error(`sign-in failed: ${JSON.stringify(r.body)}`);
      return r.body.access_token;
    },
    // A business made through the sign-up: answers its owner's token and the business id.
    async registerBusiness(name) {
      const email = `owner-${randomUUID().slice(0, 8)}@clinic.test`;
      const password = 'owner-pass-1';
      const up = await post('/auth/v1/signup', {
        email, password, data: { vorla_self_registration: 'true', business_name: name },
      });
      if (up.status !== 200) throw new Error(`sign-up failed: ${JSON.stringify(up.body)}`);
      const token = up.body.access_token ?? (await this.signIn(email, password));
      const made = await post('/rest/v1/rpc/complete_self_registration', {
        p_name: name, p_owner_name: 'Ayşe', p_phone: '0555', p_city: 'İzmir',
      }, token);
      if (made.status !== 200) throw new Error(`registration failed: ${JSON.stringify(made.body)}`);
      return { token, email, businessId: made.body.business_id };
    },
    fn(name, body, token) {
      return post(`/functions/v1/${name}`, body, token);
    },
    rpc(name, body, token) {
      return post(`/rest/v1/rpc/${name}`, body, token);
    },
  };
}
