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

// One condition on a column: "op.operand" with the operand as given; params is appended to.
function condition(col, raw, operator, operand, params) {
  const bad = () => pgrstError(400, 'PGRST100', `"failed to parse filter" (${raw})`);
  if (COMPARE[operator]) {
    params.push(operand);
    return `${col} ${COMPARE[operator]} $${params.length}`;
  }
  if (operator === 'like' || operator === 'ilike') {
    params.push(operand.replaceAll('*', '%'));
    return `${col} ${operator} $${params.length}`;
  }
  if (operator === 'is') {
    const v = operand.toLowerCase();
    if (!['null', 'true', 'false', 'unknown'].includes(v)) throw bad();
    return `${col} is ${v}`;
  }
  if (operator === 'in') {
    const items = parseInList(operand);
    if (items.length === 0) return 'false';
    const refs = items.map((item) => {
      params.push(item);
      return `$${params.length}`;
    });
    return `${col} in (${refs.join(', ')})`;
  }
  throw bad();
}

// "[not.]op.operand" of a filter on a column.
function filterClause(col, raw, params) {
  let value = raw;
  let negate = false;
  if (value.startsWith('not.')) {
    negate = true;
    value = value.slice(4);
  }
  const dot = value.indexOf('.');
  if (dot < 0) throw pgrstError(400, 'PGRST100', `"failed to parse filter" (${raw})`);
  const clause = condition(col, raw, value.slice(0, dot), value.slice(dot + 1), params);
  return negate ? `not (${clause})` : clause;
}

// A logic tree as PostgREST reads it: "(cond,cond,…)" joined by `joiner`, each condition
// "column.[not.]op.value", or "and(…)", "or(…)", "not.and(…)", "not.or(…)" nested. A value
// holding a reserved character (",", ".", ":", "(", ")") is written in double quotes, with "\"
// before a quote or a backslash inside them.
function logicTree(text, joiner, params) {
  const bad = () => pgrstError(400, 'PGRST100', `"failed to parse logic tree (${text})"`);
  let i = 0;
  let depth = 0;
  const list = (join) => {
    if (text[i] !== '(' || ++depth > 64) throw bad();
    i += 1;
    const parts = [];
    for (;;) {
      parts.push(item());
      if (text[i] === ',') i += 1;
      else if (text[i] === ')') {
        i += 1;
        depth -= 1;
        return `(${parts.join(` ${join} `)})`;
      } else throw bad();
    }
  };
  const item = () => {
    let negate = false;
    if (/^not\.(and|or)\(/.test(text.slice(i, i + 8))) {
      negate = true;
      i += 4;
    }
    const nested = /^(and|or)\(/.exec(text.slice(i, i + 4));
    if (nested) {
      i += nested[1].length;
      const sql = list(nested[1]);
      return negate ? `not ${sql}` : sql;
    }
    if (negate) throw bad();
    const start = i;
    const dot = text.indexOf('.', i);
    if (dot < 0) throw bad();
    const col = ident(text.slice(i, dot));
    i = dot + 1;
    let operator = '';
    let not = false;
    for (;;) {
      const next = text.indexOf('.', i);
      if (next < 0) throw bad();
      operator = text.slice(i, next);
      i = next + 1;
      if (operator !== 'not' || not) break;
      not = true;
    }
    let operand = '';
    if (text[i] === '"') {
      // A quoted value, its escapes read.
      i += 1;
      for (;;) {
        if (i >= text.length) throw bad();
        const ch = text[i];
        if (ch === '"') break;
        if (ch === '\\' && i + 1 < text.length) i += 1;
        operand += text[i];
        i += 1;
      }
      i += 1;
    } else {
      // Up to the next separator outside parentheses and quotes (an "in" list keeps its own).
      let open = 0;
      let quoted = false;
      const from = i;
      for (; i < text.length; i++) {
        const ch = text[i];
        if (quoted) {
          if (ch === '\\') i += 1;
          else if (ch === '"') quoted = false;
        } else if (ch === '"') quoted = true;
        else if (ch === '(') open += 1;
        else if (ch === ')' && open > 0) open -= 1;
        else if ((ch === ',' || ch === ')') && open === 0) break;
      }
      operand = text.slice(from, i);
    }
    const raw = text.slice(start, i);
    const clause = condition(col, raw, operator, operand, params);
    return not ? `not (${clause})` : clause;
  };
  const sql = list(joiner);
  if (i !== text.length) throw bad();
  return sql;
}

// Builds the WHERE clause from the query string; params is appended to.
function buildWhere(url, params) {
  const clauses = [];
  for (const [key, raw] of url.searchParams) {
    if (RESERVED.has(key)) continue;
    const logic = /^(not\.)?(and|or)$/.exec(key);
    if (logic) {
      const sql = logicTree(raw, logic[2], params);
      clauses.push(logic[1] ? `not ${sql}` : sql);
      continue;
    }
    clauses.push(filterClause(ident(key), raw, params));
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

// Answers a JSON array text of `rowCount` rows, or one object when the caller asked for it. The
// rows start at offset; with a known total a partial answer is 206.
function sendRows(res, req, rowsText, rowCount, count, status = 200, extraHeaders = {}, offset = 0) {
  if (wantsObject(req)) {
    if (rowCount !== 1) {
      throw pgrstError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${rowCount} rows`);
    }
    return sendJson(res, status, JSON.stringify(JSON.parse(rowsText)[0]), { 'Content-Type': `${OBJECT_MIME}; charset=utf-8`, ...extraHeaders });
  }
  if (count !== null && count !== undefined && status === 200) {
    if (offset > count) {
      throw pgrstError(416, 'PGRST103', 'Requested range not satisfiable', `An offset of ${offset} was requested, but there are only ${count} rows.`);
    }
    if (rowCount < count) status = 206;
  }
  const range = rowCount && count !== 0 ? `${offset}-${offset + rowCount - 1}` : '*';
  return sendJson(res, status, rowsText, { 'Content-Range': `${range}/${count ?? '*'}`, ...extraHeaders });
}

// The rows of a statement returning them ("… returning *" or a select) as one JSON array text and their number.
const AGGREGATE = (from, more = '') => `select coalesce(json_agg(w), '[]')::text as j, count(*)::int as n${more} from ${from}`;

export class Rest {
  // maxRows: the most rows a table read answers, as a hosted project's "max rows" (PostgREST's
  // db-max-rows); null for no bound.
  constructor({ db, maxRows = null }) {
    this.db = db;
    this.maxRows = maxRows;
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
      const { offset, limit: asked } = requestedRange(req, url);
      // Past the bound the answer is cut with no error; only its range tells.
      const limit = this.maxRows === null ? asked : Math.min(asked ?? this.maxRows, this.maxRows);
      let sql = `select ${select} from ${table}${where}${order}`;
      if (limit !== null) sql += ` limit ${limit}`;
      if (offset) sql += ` offset ${offset}`;
      // The total in the same statement, so that it counts the rows of the same moment.
      const total = prefer.count === 'exact' ? `, (select count(*)::int from ${table}${where}) as total` : '';
      const { text, rows, count } = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(AGGREGATE(`(${sql}) w`, total), params);
        return { text: r.rows[0].j, rows: r.rows[0].n, count: total ? r.rows[0].total : null };
      });
      return sendRows(res, req, text, rows, count, 200, {}, offset);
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
      const { j, n } = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`with w as (${sql} returning *) ${AGGREGATE('w')}`, [JSON.stringify(rows)]);
        return r.rows[0];
      });
      return representation ? sendRows(res, req, j, n, null, 201) : sendEmpty(res, 201);
    }

    if (req.method === 'PATCH') {
      const body = await readJson(req, () => pgrstError(400, 'PGRST102', 'Empty or invalid json'));
      if (!body || typeof body !== 'object' || Array.isArray(body)) throw pgrstError(400, 'PGRST102', 'Empty or invalid json');
      const columns = Object.keys(body).map((c) => ident(c));
      if (columns.length === 0) return representation ? sendJson(res, 200, '[]') : sendEmpty(res, 204);
      params.push(JSON.stringify(body));
      const src = `(select * from json_populate_record(null::${table}, $${params.length}::json))`;
      const sql = `update ${table} set (${columns.join(', ')}) = (select ${columns.join(', ')} from ${src} s)${where}`;
      const { j, n } = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`with w as (${sql} returning *) ${AGGREGATE('w')}`, params);
        return r.rows[0];
      });
      return representation ? sendRows(res, req, j, n, null, 200) : sendEmpty(res, 204);
    }

    if (req.method === 'DELETE') {
      const { j, n } = await withRole(this.db, caller, async (tx) => {
        const r = await tx.query(`with w as (delete from ${table}${where} returning *) ${AGGREGATE('w')}`, params);
        return r.rows[0];
      });
      return representation ? sendRows(res, req, j, n, null, 200) : sendEmpty(res, 204);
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
    if (fn.retset) return sendRows(res, req, text, JSON.parse(text).length, null);
    if (wantsObject(req)) return sendJson(res, 200, text, { 'Content-Type': `${OBJECT_MIME}; charset=utf-8` });
    return sendJson(res, 200, text ?? 'null');
  }
}
