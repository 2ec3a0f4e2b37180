// The subset of PostgREST the program and the tests use: /rest/v1/<table>
// reads and writes with filters, and /rest/v1/rpc/<function>.
import { HttpError, readJson, readJsonText, sendJson, sendEmpty } from './http.js';
import { withRole } from './db.js';

const IDENT = /^[A-Za-z_][A-Za-z0-9_]*$/;
const q = (name) => `"${name}"`;
const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns']);
const OBJECT_MIME = 'application/vnd.pgrst.object+json';

export function pgrstError(status, code, message, details = null, hint = null) {
  return new HttpError(status, { code, details, hint, message });
}

function ident(name, what = 'column') {
  if (typeof name !== 'string' || !IDENT.test(name)) {
    throw pgrstError(400, 'PGRST100', `"failed to parse ${what}" (${name})`, `unexpected "${name}"`);
  }
  return q(name);
}

// Postgres error → PostgREST status and body.
export function fromPgError(err, role) {
  if (err instanceof HttpError) return err;
  const code = typeof err.code === 'string' && /^[0-9A-Z]{5}$/.test(err.code) ? err.code : null;
  // Not from the database: a fault of the server, answered without its text.
  if (!code) return err;
  let status = 400;
  const cls = code.slice(0, 2);
  if (/^PT\d{3}$/.test(code)) status = Number(code.slice(2));
  else if (code === '42501') status = role === 'anon' ? 401 : 403;
  else if (code === '42883' || code === '42P01') status = 404;
  else if (code === '23503' || code === '23505') status = 409;
  else if (code === '25006') status = 405;
  else if (code === 'P0001') status = 400;
  else if (['08', '53'].includes(cls)) status = 503;
  else if (['09', '0L', '0P', '28'].includes(cls)) status = 403;
  else if (['25', '2D', '38', '39', '3B', '40', '54', '55', '57', '58', 'F0', 'HV', 'P0', 'XX'].includes(cls)) status = 500;
  return pgrstError(status, code, err.message, err.detail ?? null, err.hint ?? null);
}

function parseSelect(select) {
  if (!select || select.trim() === '*') return '*';
  return select
    .split(',')
    .map((raw) => raw.trim())
    .filter(Boolean)
    .map((item) => {
      if (item === '*') return '*';
      if (item.includes('(')) throw pgrstError(400, 'PGRST100', 'embedded resources are not supported by the local server');
      let alias = null;
      let rest = item;
      const colon = item.indexOf(':');
      if (colon > 0 && item[colon + 1] !== ':') {
        alias = item.slice(0, colon);
        rest = item.slice(colon + 1);
      }
      const [col, cast] = rest.split('::');
      let sql = ident(col);
      if (cast) sql += `::${ident(cast, 'cast')}`;
      if (alias) sql += ` as ${ident(alias, 'alias')}`;
      else if (cast) sql += ` as ${q(col)}`;
      return sql;
    })
    .join(', ');
}

function parseInList(text) {
  const m = /^\((.*)\)$/s.exec(text);
  if (!m) throw pgrstError(400, 'PGRST100', `"failed to parse filter" (in.${text})`);
  const out = [];
  let cur = '';
  let quoted = false;
  for (let i = 0; i < m[1].length; i++) {
    const ch = m[1][i];
    if (ch === '"') quoted = !quoted;
    else if (ch === '\\' && quoted && i + 1 < m[1].length) cur += m[1][++i];
    else if (ch === ',' && !quoted) {
      out.push(cur);
      cur = '';
    } else cur += ch;
  }
  if (m[1].length > 0) out.push(cur);
  return out;
}

const COMPARE = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };

// Builds the WHERE clause from the query string; params is appended to.
function buildWhere(url, params) {
  const clauses = [];
  for (const [key, raw] of url.searchParams) {
    if (RESERVED.has(key)) continue;
    const col = ident(key);
    let value = raw;
    let negate = false;
    if (value.startsWith('not.')) {
      negate = true;
      value = value.slice(4);
    }
    const dot = value.indexOf('.');
    if (dot < 0) throw pgrstError(400, 'PGRST100', `"failed to parse filter" (${raw})`);
    const op = value.slice(0, dot);
    const operand = value.slice(dot + 1);
    let clause;
    if (COMPARE[op]) {
      params.push(operand);
      clause = `${col} ${COMPARE[op]} $${params.length}`;
    } else if (op === 'like' || op === 'ilike') {
      params.push(operand.replaceAll('*', '%'));
      clause = `${col} ${op === 'like' ? 'like' : 'ilike'} $${params.length}`;
    } else if (op === 'is') {
      const v = operand.toLowerCase();
      if (!['null', 'true', 'false', 'unknown'].includes(v)) throw pgrstError(400, 'PGRST100', `"failed to parse filter" (${raw})`);
      clause = `${col} is ${v}`;
    } else if (op === 'in') {
      const items = parseInList(operand);
      if (items.length === 0) clause = 'false';
      else {
        const refs = items.map((item) => {
          params.push(item);
          return `$${params.length}`;
        });
        clause = `${col} in (${refs.join(', ')})`;
      }
    } else {
      throw pgrstError(400, 'PGRST100', `"failed to parse filter" (${raw})`);
    }
    clauses.push(negate ? `not (${clause})` : clause);
  }
  return clauses.length ? ` where ${clauses.join(' and ')}` : '';
}

function buildOrder(order) {
  if (!order) return '';
  const parts = order.split(',').map((term) => {
    const [col, ...mods] = term.trim().split('.');
    let sql = ident(col);
    for (const mod of mods) {
      if (mod === 'asc' || mod === 'desc') sql += ` ${mod}`;
      else if (mod === 'nullsfirst') sql += ' nulls first';
      else if (mod === 'nullslast') sql += ' nulls last';
      else throw pgrstError(400, 'PGRST100', `"failed to parse order" (${term})`);
    }
    return sql;
  });
  return ` order by ${parts.join(', ')}`;
}

function intParam(url, name) {
  const v = url.searchParams.get(name);
  if (v === null) return null;
  if (!/^\d+$/.test(v)) throw pgrstError(400, 'PGRST100', `"failed to parse ${name}" (${v})`);
  return Number(v);
}

function preferences(req) {
  const out = {};
  for (const part of String(req.headers.prefer || '').split(',')) {
    const [k, v] = part.trim().split('=');
    if (k) out[k] = v ?? true;
  }
  return out;
}

function wantsObject(req) {
  return String(req.headers.accept || '').includes(OBJECT_MIME);
}

// The rows a Range header asks for ("0-9" or "items=0-9"), as offset and limit;
// null when there is none or it cannot be read (PostgREST then answers all rows).
function headerRange(req) {
  const m = /^(?:items=)?(\d+)-(\d*)$/.exec(String(req.headers.range ?? '').trim());
  if (!m) return null;
  const lower = Number(m[1]);
  const upper = m[2] === '' ? null : Number(m[2]);
  if (upper !== null && upper < lower) {
    throw pgrstError(416, 'PGRST103', 'Requested range not satisfiable', `The lower boundary must be lower than or equal to the upper boundary in the Range header.`);
  }
  return { offset: lower, limit: upper === null ? null : upper - lower + 1 };
}

// The range of the query string and the Range header together.
function requestedRange(req, url) {
  const limit = intParam(url, 'limit');
  const offset = intParam(url, 'offset') ?? 0;
  const header = headerRange(req);
  if (!header) return { offset, limit };
  const lower = Math.max(offset, header.offset);
  const ends = [limit === null ? null : offset + limit, header.limit === null ? null : header.offset + header.limit];
  const end = ends.filter((e) => e !== null).reduce((a, b) => Math.min(a, b), Infinity);
  return { offset: lower, limit: end === Infinity ? null : Math.max(0, end - lower) };
}

// Answers a JSON array text, or one object when the caller asked for it. The
// rows start at offset; with a known total a partial answer is 206.
function sendRows(res, req, rowsText, count, status = 200, extraHeaders = {}, offset = 0) {
  const rows = JSON.parse(rowsText);
  if (wantsObject(req)) {
    if (rows.length !== 1) {
      throw pgrstError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${rows.length} rows`);
    }
    return sendJson(res, status, JSON.stringify(rows[0]), { 'Content-Type': `${OBJECT_MIME}; charset=utf-8`, ...extraHeaders });
  }
  if (count !== null && count !== undefined && status === 200) {
    if (offset > count) {
      throw pgrstError(416, 'PGRST103', 'Requested range not satisfiable', `An offset of ${offset} was requested, but there are only ${count} rows.`);
    }
    if (rows.length < count) status = 206;
  }
  const range = rows.length && count !== 0 ? `${offset}-${offset + rows.length - 1}` : '*';
  return sendJson(res, status, rowsText, { 'Content-Range': `${range}/${count ?? '*'}`, ...extraHeaders });
}

export class Rest {
  constructor({ db }) {
    this.db = db;
  }

  async handle(req, res, route, url, caller) {
    try {
      if (route.startsWith('rpc/')) {
        if (!['POST', 'GET', 'HEAD'].includes(req.method)) {
          throw pgrstError(405, 'PGRST101', 'For functions, only GET and POST verbs are allowed');
        }
        return await this.rpc(req, res, route.slice(4), url, caller);
      }
      return await this.table(req, res, route, url, caller);
    } catch (err) {
      throw fromPgError(err, caller.role);
    }
  }

  async primaryKey(table) {
    const r = await this.db.query(
      `select a.attname from pg_index i
         join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey::int2[])
        where i.indrelid = $1::regclass and i.indisprimary
        order by array_position(i.indkey::int2[], a.attnum)`,
      [table],
    );
    return r.rows.map((row) => `"${row.attname.replaceAll('"', '""')}"`);
  }

  async table(req, res, name, url, caller) {
    if (!IDENT.test(name)) throw pgrstError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
    const table = `public.${q(name)}`;
    const exists = await this.db.query(`select to_regclass($1) is not null as ok`, [table]);
    if (!exists.rows[0].ok) throw pgrstError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
    const select = parseSelect(url.searchParams.get('select'));
    const params = [];
    const where = buildWhere(url, params);
    const prefer = preferences(req);
    const representation = prefer.return === 'representation';

    if (req.method === 'GET' || req.method === 'HEAD') {
      const order = buildOrder(url.searchParams.get('order'));
      const { offset, limit } = requestedRange(req, url);
      let sql = `select ${select} from ${table}${where}${order}`;
      if (limit !== null) sql += ` limit ${limit}`;
      if (offset) sql += ` offset ${offset}`;
      const { text, count } = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`select coalesce(json_agg(t), '[]')::text as j from (${sql}) t`, params);
        let total = null;
        if (prefer.count === 'exact') {
          total = (await tx.query(`select count(*)::int as n from ${table}${where}`, params)).rows[0].n;
        }
        return { text: r.rows[0].j, count: total };
      });
      return sendRows(res, req, text, count, 200, {}, offset);
    }

    if (req.method === 'POST') {
      const body = await readJson(req, () => pgrstError(400, 'PGRST102', 'Empty or invalid json'));
      const rows = Array.isArray(body) ? body : [body];
      if (rows.length === 0) return representation ? sendJson(res, 201, '[]') : sendEmpty(res, 201);
      const columns = [...new Set(rows.flatMap((r) => Object.keys(r ?? {})))].map((c) => ident(c));
      const cols = columns.join(', ');
      let sql = `insert into ${table} (${cols}) select ${cols} from json_populate_recordset(null::${table}, $1::json)`;
      const onConflict = url.searchParams.get('on_conflict');
      if (prefer.resolution === 'merge-duplicates' || prefer.resolution === 'ignore-duplicates') {
        // Without on_conflict an upsert goes by the primary key, as PostgREST does.
        const target = onConflict ? onConflict.split(',').map((c) => ident(c.trim())) : await this.primaryKey(table);
        const conflict = target.length ? `(${target.join(', ')})` : '';
        if (prefer.resolution === 'ignore-duplicates') sql += ` on conflict ${conflict} do nothing`;
        else {
          if (!target.length) throw pgrstError(400, 'PGRST100', `Table 'public.${name}' has no primary key: give on_conflict`);
          sql += ` on conflict ${conflict} do update set ${columns.map((c) => `${c} = excluded.${c}`).join(', ')}`;
        }
      }
      const text = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`with w as (${sql} returning *) select coalesce(json_agg(w), '[]')::text as j from w`, [
          JSON.stringify(rows),
        ]);
        return r.rows[0].j;
      });
      return representation ? sendRows(res, req, text, null, 201) : sendEmpty(res, 201);
    }

    if (req.method === 'PATCH') {
      const body = await readJson(req, () => pgrstError(400, 'PGRST102', 'Empty or invalid json'));
      if (!body || typeof body !== 'object' || Array.isArray(body)) throw pgrstError(400, 'PGRST102', 'Empty or invalid json');
      const columns = Object.keys(body).map((c) => ident(c));
      if (columns.length === 0) return representation ? sendJson(res, 200, '[]') : sendEmpty(res, 204);
      params.push(JSON.stringify(body));
      const src = `(select * from json_populate_record(null::${table}, $${params.length}::json))`;
      const sql = `update ${table} set (${columns.join(', ')}) = (select ${columns.join(', ')} from ${src} s)${where}`;
      const text = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`with w as (${sql} returning *) select coalesce(json_agg(w), '[]')::text as j from w`, params);
        return r.rows[0].j;
      });
      return representation ? sendRows(res, req, text, null, 200) : sendEmpty(res, 204);
    }

    if (req.method === 'DELETE') {
      const text = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`with w as (delete from ${table}${where} returning *) select coalesce(json_agg(w), '[]')::text as j from w`, params);
        return r.rows[0].j;
      });
      return representation ? sendRows(res, req, text, null, 200) : sendEmpty(res, 204);
    }
    throw pgrstError(405, 'PGRST101', `Method ${req.method} is not supported`);
  }

  async findFunction(name, given) {
    const r = await this.db.query(
      `select p.oid, p.proargnames as names, p.proargmodes::text[] as modes, p.pronargs as nargs,
              p.pronargdefaults as ndefaults, p.proretset as retset, t.typtype, t.typname,
              array(select format_type(x, null) from unnest(p.proargtypes::oid[]) x) as argtypes
         from pg_proc p
         join pg_namespace n on n.oid = p.pronamespace
         join pg_type t on t.oid = p.prorettype
        where n.nspname = 'public' and p.proname = $1`,
      [name],
    );
    for (const fn of r.rows) {
      const allNames = fn.names ?? [];
      const modes = fn.modes ?? allNames.map(() => 'i');
      const inputs = [];
      allNames.forEach((argName, i) => {
        if (['i', 'b', 'v'].includes(modes[i])) inputs.push(argName);
      });
      if (inputs.length !== fn.nargs) continue; // unnamed arguments: not callable by name
      const required = inputs.slice(0, fn.nargs - fn.ndefaults);
      if (given.every((k) => inputs.includes(k)) && required.every((k) => given.includes(k))) {
        return { ...fn, inputs, types: fn.argtypes };
      }
    }
    throw pgrstError(
      404,
      'PGRST202',
      `Could not find the function public.${name}(${given.join(', ')}) in the schema cache`,
      `Searched for the function public.${name} with parameters ${given.join(', ') || 'none'} or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.`,
    );
  }

  // POST takes the arguments from the JSON body; GET and HEAD from the query
  // string, in a read-only transaction, so only functions that write nothing
  // (STABLE, IMMUTABLE) answer them.
  async rpc(req, res, name, url, caller) {
    if (!IDENT.test(name)) throw pgrstError(404, 'PGRST202', `Could not find the function public.${name} in the schema cache`);
    const readOnly = req.method !== 'POST';
    let body;
    let bodyText = null;
    if (readOnly) {
      body = {};
      for (const [key, value] of url.searchParams) if (!RESERVED.has(key)) body[key] = value;
    } else {
      ({ value: body, text: bodyText } = await readJsonText(req, () => pgrstError(400, 'PGRST102', 'Empty or invalid json')));
    }
    if (!body || typeof body !== 'object' || Array.isArray(body)) throw pgrstError(400, 'PGRST102', 'Empty or invalid json');
    const given = Object.keys(body);
    const fn = await this.findFunction(name, given);
    const defs = given.map((k) => `${q(k)} ${fn.types[fn.inputs.indexOf(k)]}`);
    const args = given.map((k) => `${q(k)} => a.${q(k)}`).join(', ');
    const call = `public.${q(name)}(${args})`;
    const from = defs.length ? `from json_to_record($1::json) as a(${defs.join(', ')})` : '';
    // The body's own text for a POST, so that the database reads every number as it was written.
    const params = defs.length ? [bodyText ?? JSON.stringify(body)] : [];
    let sql;
    const composite = fn.typtype === 'c' || fn.typname === 'record';
    if (fn.typname === 'void') sql = `select ${call} is null as j ${from}`;
    else if (fn.retset && composite) sql = `select coalesce(json_agg(f), '[]')::text as j ${from || 'from (select) a'}, lateral ${call} f`;
    else if (fn.retset) sql = `select coalesce(json_agg(f.v), '[]')::text as j ${from || 'from (select) a'}, lateral ${call} as f(v)`;
    else if (composite) sql = `select row_to_json(f)::text as j ${from || 'from (select) a'}, lateral ${call} f`;
    else sql = `select coalesce(to_json(${call})::text, 'null') as j ${from}`;
    const text = await withRole(this.db, { ...caller, readOnly }, async (tx) => (await tx.query(sql, params)).rows[0]?.j);
    if (fn.typname === 'void') return sendEmpty(res, 204);
    if (fn.retset) return sendRows(res, req, text, null);
    if (wantsObject(req)) return sendJson(res, 200, text, { 'Content-Type': `${OBJECT_MIME}; charset=utf-8` });
    return sendJson(res, 200, text ?? 'null');
  }
}
