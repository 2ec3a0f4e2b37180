// The local backend: one node:http process on 127.0.0.1 answering the hosted
// project's auth, rest, storage and functions endpoints on embedded Postgres.
//   node backend/local/src/server.js --port 54321 --data <folder> [--email-confirmation] [--max-rows <n>]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openDatabase, defaultMigrationsDir, analyzeChangedTables } from './db.js';
import { loadOrCreateSecrets } from './keys.js';
import { verifyJwt, JwtError } from './jwt.js';
import { HttpError, sendJson } from './http.js';
import { Auth } from './auth.js';
import { Rest } from './rest.js';
import { Storage } from './storage.js';
import { Functions } from './functions.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const defaultFunctionsDir = path.resolve(here, '../../supabase/functions');
export const defaultDataDir = path.resolve(here, '../data');
export const projectConfigPath = path.resolve(here, '../../supabase/config.toml');

// The value of one key of one section of the project's config.toml (the file
// the hosted project is configured from), as written there; null when absent.
function projectValue(section, key, file) {
  let current = '';
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const header = /^\s*\[([^\]]+)\]\s*(#.*)?$/.exec(line);
    if (header) current = header[1].trim();
    const m = /^\s*([A-Za-z0-9_]+)\s*=\s*("[^"]*"|[^\s#]+)\s*(#.*)?$/.exec(line);
    if (m && current === section && m[1] === key) return m[2];
  }
  return null;
}

// A number setting of one section of config.toml, or the fallback when it has none.
export function projectSetting(section, key, fallback, file = projectConfigPath) {
  const value = projectValue(section, key, file);
  return value !== null && /^\d+$/.test(value) ? Number(value) : fallback;
}

// The database function config.toml names as the auth service's access token
// hook, as { schema, name }; null when the hook is off.
export function projectAccessTokenHook(file = projectConfigPath) {
  const section = 'auth.hook.custom_access_token';
  if (projectValue(section, 'enabled', file) !== 'true') return null;
  const uri = /^"pg-functions:\/\/[^/"]+\/([a-z_][a-z0-9_]*)\/([a-z_][a-z0-9_]*)"$/.exec(projectValue(section, 'uri', file) ?? '');
  return uri ? { schema: uri[1], name: uri[2] } : null;
}

// The data folder holds the database, the keys, stored files and the mail
// outbox: the owner's only, folders 0700 and files 0600. PGlite gives its
// files 0666 whatever the umask, and folders of older versions were left
// open, so the whole folder is tightened when the server opens and closes it.
export function keepPrivate(dir) {
  fs.chmodSync(dir, 0o700);
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) keepPrivate(full);
    else if (entry.isFile()) fs.chmodSync(full, 0o600);
  }
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'authorization, apikey, content-type, x-client-info, x-upsert, prefer, accept, accept-profile, content-profile, range, cache-control, x-supabase-api-version',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD',
  'Access-Control-Expose-Headers': 'content-range, x-sb-error-code',
};

// Each service answers an unusable token in its own shape.
function tokenError(service, reason) {
  const expired = reason === 'expired';
  if (service === 'rest') {
    return new HttpError(401, {
      code: expired ? 'PGRST303' : 'PGRST301',
      details: null,
      hint: null,
      message: expired ? 'JWT expired' : 'JWT could not be verified',
    });
  }
  if (service === 'storage') {
    return new HttpError(401, { statusCode: '401', error: 'InvalidJWT', message: expired ? 'jwt expired' : 'invalid signature' });
  }
  return new HttpError(401, { code: 401, message: 'Invalid JWT' });
}

export async function startServer({
  dataDir = defaultDataDir,
  port = 54321,
  host = '127.0.0.1',
  emailConfirmation = false,
  jwtExpiry = 3600,
  minPasswordLength = projectSetting('auth', 'minimum_password_length', 6),
  accessTokenHook = projectAccessTokenHook(),
  // The most rows one table read answers, as a hosted project's API setting "max rows".
  maxRows = projectSetting('api', 'max_rows', 1000),
  functionsDir = defaultFunctionsDir,
  migrationsDir = defaultMigrationsDir,
  quiet = false,
  // Tests may hand in another database with the same surface (a PostgreSQL server's).
  database = null,
} = {}) {
  const log = quiet ? () => {} : (line) => console.log(line);
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  keepPrivate(dataDir);
  const secrets = loadOrCreateSecrets(dataDir);
  const db = database ?? (await openDatabase(path.join(dataDir, 'db'), { migrationsDir, log }));
  keepPrivate(dataDir);
  // The statistics of the embedded database are kept as autovacuum keeps a hosted project's (a PostgreSQL server
  // handed in keeps its own): looked at once a second after writes, and at the start for a folder of older data.
  let written = !database;
  let analyzing = null;
  const keepStatistics = () => {
    if (!written || analyzing) return;
    written = false;
    analyzing = analyzeChangedTables(db)
      .catch((err) => log(`[server] statistics not updated: ${err?.message || err}`))
      .finally(() => {
        analyzing = null;
      });
  };
  keepStatistics();
  await analyzing;
  const statistics = setInterval(keepStatistics, 1000);
  statistics.unref();

  let baseUrl = '';
  const auth = new Auth({ db, secrets, url: '', dataDir, emailConfirmation, jwtExpiry, minPasswordLength, accessTokenHook, log });
  const rest = new Rest({ db, maxRows });
  const storage = new Storage({ db, dataDir, jwtSecret: secrets.jwtSecret });
  const functions = new Functions({
    db,
    functionsDir,
    auth,
    storage,
    log,
    env: () => ({ SUPABASE_URL: baseUrl, SUPABASE_ANON_KEY: secrets.publishableKey, SUPABASE_SERVICE_ROLE_KEY: secrets.secretKey }),
  });

  // Who is calling: the key decides anon or service, a user token makes the
  // SQL see the user (role authenticated with its claims).
  function callerOf(req, service) {
    const header = req.headers.authorization || '';
    const m = /^Bearer\s+(\S+)$/i.exec(header);
    const apikey = req.headers.apikey;
    const bearer = m ? m[1] : null;
    if (!bearer || bearer === secrets.publishableKey || bearer === secrets.secretKey) {
      if ((bearer ?? apikey) === secrets.secretKey) return { role: 'service_role', claims: { role: 'service_role' } };
      return { role: 'anon', claims: { role: 'anon' } };
    }
    try {
      const claims = verifyJwt(bearer, secrets.jwtSecret);
      if (claims.role === 'authenticated' && claims.sub) return { role: 'authenticated', claims };
    } catch (err) {
      if (err instanceof JwtError) throw tokenError(service, err.reason);
      throw err;
    }
    throw tokenError(service, 'invalid');
  }

  async function route(req, res) {
    const url = new URL(req.url, baseUrl);
    if (!database && !['GET', 'HEAD', 'OPTIONS'].includes(req.method)) written = true;
    if (req.method === 'OPTIONS') {
      res.writeHead(204, CORS);
      return res.end();
    }
    const apikey = req.headers.apikey ?? url.searchParams.get('apikey');
    // E-mail links, public and signed object addresses are opened without a key.
    const keyless =
      req.method === 'GET' &&
      (url.pathname === '/auth/v1/verify' ||
        url.pathname.startsWith('/storage/v1/object/public/') ||
        url.pathname.startsWith('/storage/v1/object/sign/'));
    if (!apikey && !keyless) {
      throw new HttpError(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' });
    }
    if (!keyless && apikey !== secrets.publishableKey && apikey !== secrets.secretKey) {
      throw new HttpError(401, { message: 'Invalid API key', hint: 'Double check your Supabase `anon` or `service_role` API key.' });
    }
    url.searchParams.delete('apikey');
    const m = /^\/(auth|rest|storage|functions)\/v1\/(.*)$/.exec(url.pathname);
    if (!m) throw new HttpError(404, { message: 'no Route matched with those values' });
    const [, service, rest_] = m;
    if (service === 'auth') return auth.handle(req, res, rest_, url);
    const caller = callerOf(req, service);
    if (service === 'rest') return rest.handle(req, res, rest_, url, caller);
    if (service === 'storage') return storage.handle(req, res, rest_, url, caller);
    return functions.handle(req, res, rest_, url, caller);
  }

  const server = http.createServer((req, res) => {
    for (const [k, v] of Object.entries(CORS)) res.setHeader(k, v);
    route(req, res).catch((err) => {
      if (res.headersSent) return res.destroy();
      if (err instanceof HttpError) return sendJson(res, err.status, err.body, err.headers);
      log(`[server] ${req.method} ${req.url?.split('?')[0]} failed: ${err?.stack || err}`);
      return sendJson(res, 500, { message: 'Internal server error' });
    });
  });
  // Node's 5 s keep-alive wait resets a connection that is reused for a long
  // upload (tens of megabytes) part-way through; a longer wait keeps it.
  server.keepAliveTimeout = 65_000;
  try {
    await listen(server, port, host);
  } catch (err) {
    clearInterval(statistics);
    await analyzing;
    await db.close().catch(() => {});
    throw err;
  }
  const address = server.address();
  baseUrl = `http://${host}:${address.port}`;
  auth.url = baseUrl;

  const connection = { url: baseUrl, publishableKey: secrets.publishableKey, anonKey: secrets.publishableKey };
  fs.writeFileSync(path.join(dataDir, 'connection.json'), `${JSON.stringify(connection, null, 2)}\n`, { mode: 0o600 });
  log(`Local backend listening on ${baseUrl}`);
  log(`Publishable (anon) key: ${secrets.publishableKey}`);
  log(`Connection settings written to ${path.join(dataDir, 'connection.json')}; the service key stays in secrets.json.`);
  log(`A table read answers at most ${maxRows} rows.`);
  log(`E-mail confirmation is ${emailConfirmation ? 'on' : 'off'}. No mail server: confirmation and recovery links are recorded in ${auth.mailFile}.`);

  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  let stopped = false;
  return {
    url: baseUrl,
    anonKey: secrets.publishableKey,
    serviceKey: secrets.secretKey,
    db,
    async stop() {
      if (stopped) return;
      stopped = true;
      await new Promise((resolve) => {
        server.close(resolve);
        for (const s of sockets) s.destroy();
      });
      clearInterval(statistics);
      await analyzing;
      await db.close();
      keepPrivate(dataDir);
    },
  };
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
}

class UsageError extends Error {}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new UsageError(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--port') {
      out.port = Number(next());
      if (!Number.isInteger(out.port) || out.port < 0 || out.port > 65535) throw new UsageError('--port needs a number from 0 to 65535');
    }
    else if (a === '--data') out.dataDir = path.resolve(next());
    else if (a === '--functions') out.functionsDir = path.resolve(next());
    else if (a === '--migrations') out.migrationsDir = path.resolve(next());
    else if (a === '--email-confirmation') out.emailConfirmation = true;
    else if (a === '--jwt-expiry') out.jwtExpiry = Number(next());
    else if (a === '--max-rows') {
      out.maxRows = Number(next());
      if (!Number.isInteger(out.maxRows) || out.maxRows < 1) throw new UsageError('--max-rows needs a whole number of at least 1');
    }
    else throw new UsageError(`unknown argument ${a}`);
  }
  return out;
}

// One line for the mistakes a user can fix himself, a stack trace for the rest.
function fail(err, port) {
  if (err?.code === 'EADDRINUSE') {
    console.error(`Port ${port} on 127.0.0.1 is already in use: start with --port <number> to use another one, or --port 0 for any free port.`);
  } else if (err instanceof UsageError) {
    console.error(`${err.message} (usage: server.js [--port <number>] [--data <folder>] [--functions <folder>] [--migrations <folder>] [--email-confirmation] [--jwt-expiry <seconds>] [--max-rows <n>])`);
  } else {
    throw err;
  }
  process.exit(1);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  // Whatever the process writes is the owner's only from its first byte.
  process.umask(0o077);
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    fail(err);
  }
  const port = args.port ?? Number(process.env.PORT || 54321);
  const dataDir = args.dataDir ?? (process.env.VORLA_LOCAL_DATA ? path.resolve(process.env.VORLA_LOCAL_DATA) : defaultDataDir);
  // A taken port is found before the migrations, which take a while on a new folder.
  if (port !== 0) {
    const probe = http.createServer();
    await listen(probe, port, '127.0.0.1').catch((err) => fail(err, port));
    await new Promise((resolve) => probe.close(resolve));
  }
  let running;
  try {
    running = await startServer({ ...args, port, dataDir });
  } catch (err) {
    fail(err, port);
  }
  const shutdown = async () => {
    await running.stop();
    process.exit(0);
  };
  process.on('SIGINT', shutdown);
  process.on('SIGTERM', shutdown);
}
