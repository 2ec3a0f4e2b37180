// /functions/v1/<name>: runs backend/supabase/functions/<name>/handler.js,
// the same handler a hosted project serves, with a local ctx.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { HttpError, readBody } from './http.js';
import { withRole } from './db.js';

const NAME = /^[A-Za-z0-9][A-Za-z0-9_-]*$/;

export class Functions {
  constructor({ db, functionsDir, auth, storage, env, log }) {
    this.db = db;
    this.storage = storage;
    this.functionsDir = functionsDir;
    this.auth = auth;
    this.env = env;
    this.log = log;
  }

  context(caller) {
    const run = (role) => (fn) =>
      withRole(this.db, role, (tx) => fn(async (text, params) => ({ rows: (await tx.query(text, params)).rows })));
    const asCaller = run(caller);
    return {
      claims: caller.role === 'authenticated' ? caller.claims : null,
      env: { ...this.env() },
      sql: (text, params) => asCaller((q) => q(text, params)),
      asCaller,
      asService: run({ role: 'service_role', claims: { role: 'service_role' } }),
      authAdmin: this.auth.admin(),
      storage: {
        upload: (bucket, key, bytes, contentType) => this.storage.serviceUpload(bucket, key, bytes, contentType),
        publicUrl: (bucket, key) =>
          `${this.env().SUPABASE_URL}/storage/v1/object/public/${bucket}/${key.split('/').map(encodeURIComponent).join('/')}`,
      },
    };
  }

  async handle(req, res, name, url, caller) {
    const file = NAME.test(name) ? path.join(this.functionsDir, name, 'handler.js') : null;
    if (!file || !fs.existsSync(file)) throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
    const mod = await import(pathToFileURL(file).href);
    if (typeof mod.handle !== 'function') throw new HttpError(500, { code: 'BOOT_ERROR', message: 'Function failed to start' });
    const body = req.method === 'GET' || req.method === 'HEAD' ? undefined : await readBody(req);
    const headers = new Headers();
    for (const [k, v] of Object.entries(req.headers)) {
      if (typeof v === 'string' && !['host', 'connection', 'content-length', 'transfer-encoding'].includes(k)) headers.set(k, v);
    }
    const request = new Request(url.href, { method: req.method, headers, body });
    let response;
    try {
      response = await mod.handle(request, this.context(caller));
    } catch (err) {
      this.log(`[functions] ${name} failed: ${err?.stack || err}`);
      throw new HttpError(500, { code: 'WORKER_ERROR', message: 'Function exited due to an error (please check logs)' });
    }
    if (!(response instanceof Response)) throw new HttpError(500, { code: 'WORKER_ERROR', message: 'Function answered no Response' });
    const out = Buffer.from(await response.arrayBuffer());
    const outHeaders = {};
    response.headers.forEach((v, k) => {
      if (k !== 'content-length') outHeaders[k] = v;
    });
    res.writeHead(response.status, outHeaders);
    res.end(out);
  }
}
