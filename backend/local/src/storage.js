// /storage/v1/object: bytes on disk under <data>/storage/<bucket>/<key>,
// metadata in storage.objects, where row-level security decides access.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError, readBody, readJson, sendJson } from './http.js';
import { withRole } from './db.js';
import { signJwt, verifyJwt, JwtError } from './jwt.js';

const BUCKET = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

function storageError(status, error, message) {
  return new HttpError(status, { statusCode: String(status), error, message });
}

// Other failures (file system, server faults) go on to the generic answer,
// which shows neither their text nor a path.
function fromPg(err) {
  if (err instanceof HttpError) return err;
  if (err.code === '42501') return storageError(403, 'Unauthorized', err.message);
  if (err.code === '23505') return storageError(409, 'Duplicate', 'The resource already exists');
  if (typeof err.code === 'string' && err.code.startsWith('22')) return storageError(400, 'InvalidRequest', err.message);
  return err;
}

// A file name on disk holds at most 255 bytes; a whole name at most 1024, as
// on a hosted project (deeper paths would fail on the disk, not as a refusal).
const MAX_SEGMENT_BYTES = 255;
const MAX_KEY_BYTES = 1024;

// Control characters, backslashes and percent-encoded dots are refused too:
// another layer could read them as line breaks, separators or path steps.
function checkKey(key) {
  const segments = key.split('/');
  const bad = segments.some((s) => s === '' || s === '.' || s === '..' || Buffer.byteLength(s) > MAX_SEGMENT_BYTES);
  const unsafe = /[\u0000-\u001f\u007f\\]|%2e/i.test(key);
  if (!key || bad || unsafe || Buffer.byteLength(key) > MAX_KEY_BYTES) {
    throw storageError(400, 'InvalidKey', `Invalid key: ${JSON.stringify(key.slice(0, 200))}`);
  }
  return key;
}

// A stored type a browser would run or lay out as a page is served as plain bytes.
function servedType(mimetype) {
  const type = String(mimetype || '').toLowerCase();
  if (!type || /html|xml|svg|javascript|ecmascript/.test(type)) return 'application/octet-stream';
  return mimetype;
}

// The bucket's type list: exact types or "type/*".
function typeAllowed(allowed, mimetype) {
  if (!Array.isArray(allowed) || allowed.length === 0) return true;
  const base = String(mimetype).split(';')[0].trim().toLowerCase();
  return allowed.some((a) => {
    const entry = String(a).toLowerCase();
    return entry === base || (entry.endsWith('/*') && base.startsWith(entry.slice(0, -1)));
  });
}

// A name whose folder is an object, or an object where a folder is, cannot be
// written on the disk; the caller chose the name.
function fromDisk(err, key) {
  if (['ENOTDIR', 'EEXIST', 'EISDIR'].includes(err?.code)) {
    return storageError(409, 'InvalidKey', `An object and a folder cannot share one name: ${JSON.stringify(key.slice(0, 200))}`);
  }
  if (err?.code === 'ENAMETOOLONG') return storageError(400, 'InvalidKey', 'The object name is too long');
  return err;
}

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw storageError(400, 'InvalidKey', `Invalid key: ${segment}`);
  }
}

const LIST_COLUMNS = new Set(['name', 'updated_at', 'created_at', 'last_accessed_at']);

export class Storage {
  constructor({ db, dataDir, jwtSecret }) {
    this.db = db;
    this.root = path.join(dataDir, 'storage');
    this.jwtSecret = jwtSecret;
  }

  filePath(bucket, key) {
    const base = path.join(this.root, bucket);
    const full = path.join(base, ...key.split('/'));
    if (!full.startsWith(base + path.sep)) throw storageError(400, 'InvalidKey', `Invalid key: ${key}`);
    return full;
  }

  async requireBucket(bucket) {
    if (!BUCKET.test(bucket)) throw storageError(404, 'Bucket not found', 'Bucket not found');
    const r = await this.db.query('select id, file_size_limit, allowed_mime_types from storage.buckets where id = $1', [bucket]);
    if (r.rows.length === 0) throw storageError(404, 'Bucket not found', 'Bucket not found');
    return r.rows[0];
  }

  // The bucket's size limit and types, as a hosted project checks them on upload.
  static checkLimits(row, bytes, mimetype) {
    if (row.file_size_limit != null && bytes.length > Number(row.file_size_limit)) {
      throw storageError(413, 'Payload too large', 'The object exceeded the maximum allowed size');
    }
    if (!typeAllowed(row.allowed_mime_types, mimetype)) {
      throw storageError(415, 'invalid_mime_type', `mime type ${String(mimetype).slice(0, 100)} is not supported`);
    }
  }

  async handle(req, res, route, url, caller) {
    try {
      const parts = route.split('/');
      if (parts[0] !== 'object') throw storageError(404, 'not_found', 'Route not found');
      let rest = parts.slice(1);
      if (rest[0] === 'list' && req.method === 'POST') return await this.list(req, res, decodeSegment(rest[1] ?? ''), caller);
      if (rest[0] === 'sign') return await this.sign(req, res, rest.slice(1).map(decodeSegment), url, caller);
      // Routes of a hosted project's storage that this server does not have, named rather than read as a bucket.
      const missing = { move: 'moving objects', copy: 'copying objects', info: 'object information',
        upload: 'signed upload addresses' }[rest[0]];
      if (missing) throw storageError(501, 'NotImplemented', `The local server does not support ${missing}`);
      let publicRead = false;
      if (rest[0] === 'authenticated' || rest[0] === 'public') {
        if (req.method !== 'GET' && req.method !== 'HEAD') throw storageError(405, 'invalid_method', 'Method not allowed');
        publicRead = rest[0] === 'public';
        rest = rest.slice(1);
      }
      const bucket = decodeSegment(rest[0] ?? '');
      const key = rest.slice(1).map(decodeSegment).join('/');
      const bucketRow = await this.requireBucket(bucket);
      if (!key) {
        if (req.method === 'DELETE' || req.method === 'POST') return await this.removeMany(req, res, bucket, caller);
        throw storageError(404, 'not_found', 'Route not found');
      }
      checkKey(key);
      if (publicRead) return await this.downloadPublic(req, res, bucket, key);
      if (req.method === 'POST' || req.method === 'PUT') return await this.upload(req, res, bucketRow, key, caller);
      if (req.method === 'GET' || req.method === 'HEAD') return await this.download(req, res, bucket, key, caller);
      if (req.method === 'DELETE') return await this.removeOne(res, bucket, key, caller);
      throw storageError(405, 'invalid_method', 'Method not allowed');
    } catch (err) {
      throw fromPg(err);
    }
  }

  async upload(req, res, bucketRow, key, caller) {
    const bucket = bucketRow.id;
    // No more than the bucket takes is kept (a form's own lines aside).
    const limit = bucketRow.file_size_limit != null ? Number(bucketRow.file_size_limit) + 64 * 1024 : undefined;
    const raw = await readBody(req, limit);
    let bytes = raw;
    let mimetype = req.headers['content-type'] || 'application/octet-stream';
    let cacheControl = req.headers['cache-control'] || 'no-cache';
    if (mimetype.startsWith('multipart/form-data')) {
      const form = await new Request('http://local/', { method: 'POST', headers: { 'content-type': mimetype }, body: raw }).formData();
      let file = null;
      for (const [name, value] of form) {
        if (typeof value === 'object' && value !== null && !file) file = value;
        else if (name === 'cacheControl') cacheControl = `max-age=${value}`;
      }
      if (!file) throw storageError(400, 'InvalidRequest', 'No file in the form');
      bytes = Buffer.from(await file.arrayBuffer());
      mimetype = file.type || 'application/octet-stream';
    }
    Storage.checkLimits(bucketRow, bytes, mimetype);
    // PUT is the update call, which replaces an object as an upload with upsert does.
    const upsert = req.method === 'PUT' || String(req.headers['x-upsert'] || '').toLowerCase() === 'true';
    const id = await this.store(caller, bucket, key, bytes, mimetype, cacheControl, upsert);
    return sendJson(res, 200, { Key: `${bucket}/${key}`, Id: id });
  }

  async store(caller, bucket, key, bytes, mimetype, cacheControl, upsert) {
    const metadata = {
      eTag: `"${crypto.createHash('md5').update(bytes).digest('hex')}"`,
      size: bytes.length,
      mimetype,
      cacheControl,
      lastModified: new Date().toISOString(),
      contentLength: bytes.length,
    };
    const owner = caller.claims?.sub ?? null;
    const target = this.filePath(bucket, key);
    const id = await withRole(this.db, caller, async (tx) => {
      const sql = upsert
        ? `insert into storage.objects as o (bucket_id, name, owner, owner_id, metadata) values ($1, $2, $3, $4, $5)
           on conflict (bucket_id, name) do update set metadata = excluded.metadata, owner = excluded.owner,
             owner_id = excluded.owner_id, updated_at = now(), last_accessed_at = now()
           returning o.id`
        : `insert into storage.objects (bucket_id, name, owner, owner_id, metadata) values ($1, $2, $3, $4, $5) returning id`;
      const r = await tx.query(sql, [bucket, key, owner, owner, JSON.stringify(metadata)]);
      const tmp = `${target}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`;
      try {
        fs.mkdirSync(path.dirname(target), { recursive: true, mode: 0o700 });
        fs.writeFileSync(tmp, bytes, { mode: 0o600 });
        fs.renameSync(tmp, target);
      } catch (err) {
        try {
          fs.rmSync(tmp, { force: true });
        } catch {
          /* its folder never came to be */
        }
        throw fromDisk(err, key);
      }
      return r.rows[0].id;
    });
  }

  // Public buckets are readable by anyone with the address, as on a hosted project.
  async downloadPublic(req, res, bucket, key) {
    const r = await this.db.query(
      `select o.metadata from storage.objects o join storage.buckets b on b.id = o.bucket_id
        where b.public and o.bucket_id = $1 and o.name = $2`,
      [bucket, key],
    );
    return this.sendObject(req, res, bucket, key, r.rows[0]);
  }

  // For edge functions: an upload as the service role (no row-level security).
  async serviceUpload(bucket, key, bytes, contentType = 'application/octet-stream') {
    const bucketRow = await this.requireBucket(bucket);
    checkKey(key);
    const body = Buffer.from(bytes);
    Storage.checkLimits(bucketRow, body, contentType);
    return this.store({ role: 'service_role', claims: { role: 'service_role' } }, bucket, key, body, contentType, 'no-cache', true);
  }

  async download(req, res, bucket, key, caller) {
    const row = await withRole(this.db, caller, async (tx) => {
      const r = await tx.query(`select metadata from storage.objects where bucket_id = $1 and name = $2`, [bucket, key]);
      return r.rows[0];
    });
    return this.sendObject(req, res, bucket, key, row);
  }

  sendObject(req, res, bucket, key, row) {
    const file = this.filePath(bucket, key);
    if (!row || !fs.statSync(file, { throwIfNoEntry: false })?.isFile()) throw storageError(404, 'not_found', 'Object not found');
    const bytes = fs.readFileSync(file);
    // A stored file is always a download: never laid out or run as a page of this address.
    res.writeHead(200, {
      'Content-Type': servedType(row.metadata?.mimetype),
      'Content-Length': bytes.length,
      'Cache-Control': row.metadata?.cacheControl || 'no-cache',
      'Content-Disposition': 'attachment',
      'X-Content-Type-Options': 'nosniff',
      ETag: row.metadata?.eTag || '',
    });
    res.end(req.method === 'HEAD' ? undefined : bytes);
  }

  // The files and folders directly under a prefix that the caller may read.
  async list(req, res, bucket, caller) {
    await this.requireBucket(bucket);
    const body = await readJson(req, () => storageError(400, 'InvalidRequest', 'Body is not valid JSON'));
    if (!body || typeof body !== 'object' || Array.isArray(body)) throw storageError(400, 'InvalidRequest', 'Body is not valid JSON');
    const prefix = typeof body.prefix === 'string' ? body.prefix.replace(/^\/+|\/+$/g, '') : '';
    const folder = prefix ? `${prefix}/` : '';
    const search = typeof body.search === 'string' ? body.search : '';
    const limit = Number.isInteger(body.limit) && body.limit >= 0 ? body.limit : 100;
    const offset = Number.isInteger(body.offset) && body.offset >= 0 ? body.offset : 0;
    const column = LIST_COLUMNS.has(body.sortBy?.column) ? body.sortBy.column : 'name';
    const descending = String(body.sortBy?.order ?? 'asc').toLowerCase() === 'desc';
    const rows = await withRole(this.db, caller, async (tx) => {
      const r = await tx.query(
        `select name, id, updated_at, created_at, last_accessed_at, metadata from storage.objects
          where bucket_id = $1 and starts_with(name, $2)`,
        [bucket, folder],
      );
      return r.rows;
    });
    const entries = new Map();
    for (const row of rows) {
      const rest = row.name.slice(folder.length);
      const slash = rest.indexOf('/');
      const name = slash < 0 ? rest : rest.slice(0, slash);
      if (!name.toLowerCase().startsWith(search.toLowerCase()) || entries.has(name)) continue;
      entries.set(name, slash < 0
        ? { name, id: row.id, updated_at: row.updated_at, created_at: row.created_at, last_accessed_at: row.last_accessed_at, metadata: row.metadata }
        : { name, id: null, updated_at: null, created_at: null, last_accessed_at: null, metadata: null });
    }
    const key = (e) => (e[column] instanceof Date ? e[column].toISOString() : e[column] ?? '');
    const sorted = [...entries.values()].sort((x, y) => (key(x) < key(y) ? -1 : key(x) > key(y) ? 1 : 0) * (descending ? -1 : 1));
    return sendJson(res, 200, sorted.slice(offset, offset + limit));
  }

  // Signed addresses: POST makes one (or, with "paths", several) for objects the
  // caller may read; GET with the token serves the object to anyone holding it.
  async sign(req, res, segments, url, caller) {
    const [bucket = '', ...keyParts] = segments;
    const key = keyParts.join('/');
    await this.requireBucket(bucket);
    if (req.method === 'GET' || req.method === 'HEAD') {
      checkKey(key);
      let claims;
      try {
        claims = verifyJwt(url.searchParams.get('token') ?? '', this.jwtSecret);
      } catch (err) {
        if (!(err instanceof JwtError)) throw err;
        throw storageError(400, 'InvalidJWT', err.reason === 'expired' ? 'jwt expired' : 'invalid signature');
      }
      if (claims.url !== `${bucket}/${key}`) throw storageError(400, 'InvalidSignature', 'The url do not match the signature');
      const r = await this.db.query('select metadata from storage.objects where bucket_id = $1 and name = $2', [bucket, key]);
      return this.sendObject(req, res, bucket, key, r.rows[0]);
    }
    if (req.method !== 'POST') throw storageError(405, 'invalid_method', 'Method not allowed');
    const body = await readJson(req, () => storageError(400, 'InvalidRequest', 'Body is not valid JSON'));
    const expiresIn = Number(body?.expiresIn);
    if (!Number.isInteger(expiresIn) || expiresIn < 1) throw storageError(400, 'InvalidRequest', 'body must have required property expiresIn');
    const readable = async (names) => {
      const r = await withRole(this.db, caller, (tx) =>
        tx.query(`select name from storage.objects where bucket_id = $1 and name = any($2::text[])`, [bucket, names]));
      return new Set(r.rows.map((row) => row.name));
    };
    const now = Math.floor(Date.now() / 1000);
    const signedUrl = (name) => {
      const token = signJwt({ url: `${bucket}/${name}`, iat: now, exp: now + expiresIn }, this.jwtSecret);
      // Not encoded: the hosted answer is not, and the clients encode it.
      return `/object/sign/${bucket}/${name}?token=${token}`;
    };
    if (!key) {
      const paths = Array.isArray(body.paths) ? body.paths : null;
      if (!paths || paths.some((p) => typeof p !== 'string')) throw storageError(400, 'InvalidRequest', 'body must have required property paths');
      const found = await readable(paths);
      return sendJson(res, 200, paths.map((p) => (found.has(p)
        ? { error: null, path: p, signedURL: signedUrl(p) }
        : { error: 'Either the object does not exist or you do not have access to it', path: p, signedURL: null })));
    }
    checkKey(key);
    if (!(await readable([key])).has(key)) throw storageError(404, 'not_found', 'Object not found');
    return sendJson(res, 200, { signedURL: signedUrl(key) });
  }

  async deleteRows(bucket, names, caller) {
    const rows = await withRole(this.db, caller, async (tx) => {
      const r = await tx.query(
        `with d as (delete from storage.objects where bucket_id = $1 and name = any($2::text[]) returning *)
         select coalesce(json_agg(d), '[]')::text as j from d`,
        [bucket, names],
      );
      return JSON.parse(r.rows[0].j);
    });
    for (const row of rows) fs.rmSync(this.filePath(bucket, row.name), { force: true });
    return rows;
  }

  async removeOne(res, bucket, key, caller) {
    const rows = await this.deleteRows(bucket, [key], caller);
    if (rows.length === 0) throw storageError(404, 'not_found', 'Object not found');
    return sendJson(res, 200, { message: 'Successfully deleted' });
  }

  async removeMany(req, res, bucket, caller) {
    const body = await readJson(req, () => storageError(400, 'InvalidRequest', 'Body is not valid JSON'));
    const prefixes = Array.isArray(body?.prefixes) ? body.prefixes : null;
    if (!prefixes || prefixes.some((p) => typeof p !== 'string')) throw storageError(400, 'InvalidRequest', 'body must have required property prefixes');
    // Every name is one object's whole name: a bad one is refused by name, not skipped in silence.
    for (const name of prefixes) checkKey(name);
    const rows = prefixes.length ? await this.deleteRows(bucket, prefixes, caller) : [];
    return sendJson(res, 200, rows);
  }
}
