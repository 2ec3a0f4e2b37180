// Shared by the edge function handlers. The handlers see the platform only
// through ctx, which both the hosted entry (index.ts) and the local server
// build:
//   ctx.claims      the caller's verified JWT claims, or null
//   ctx.env         the function's environment (plain object)
//   ctx.rpc(name, args)             optional: call public.<name> as the service role
//   ctx.asService(fn)               otherwise: fn(query) with query(text, params) -> { rows }
//   ctx.authAdmin   createUser / updateUserById / deleteUser, supabase-js admin
//                   argument shapes, throwing on failure
//   ctx.storage     optional: upload(bucket, key, bytes, contentType), publicUrl(bucket, key)

const IDENT = /^[a-z_][a-z0-9_]*$/;

export function json(status, body) {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json; charset=utf-8' },
  });
}

export function refuse(status, message) {
  return json(status, { message });
}

// Calls a database procedure with named arguments as the service role.
export async function serviceRpc(ctx, name, args) {
  if (typeof ctx.rpc === 'function') return ctx.rpc(name, args);
  const names = Object.keys(args);
  if (!IDENT.test(name) || !names.every((n) => IDENT.test(n))) throw new Error('invalid procedure call');
  const list = names.map((n, i) => `${n} => $${i + 1}`).join(', ');
  const params = names.map((n) => {
    const v = args[n];
    return v !== null && typeof v === 'object' ? JSON.stringify(v) : v;
  });
  const rows = await ctx.asService(async (query) => (await query(`select public.${name}(${list}) as result`, params)).rows);
  return rows[0]?.result ?? null;
}

// serviceRpc whose database failures become refusals: a value the database
// cannot take is the caller's fault (400), anything else the server's (500);
// neither repeats the database's own text. Answers { answer } or { response }.
export async function callProcedure(ctx, name, args) {
  try {
    return { answer: await serviceRpc(ctx, name, args) };
  } catch (err) {
    const code = typeof err?.code === 'string' ? err.code : '';
    if (/^(22|23|54)/.test(code)) return { response: refuse(400, 'İstek geçersiz veya çok uzun bir değer içeriyor.') };
    console.error(`${name} failed: ${code} ${err?.message ?? err}`);
    return { response: refuse(500, 'Sunucu işlemi tamamlanamadı. Lütfen biraz sonra tekrar deneyin.') };
  }
}

// Far deeper than any body of the program; deeper ones would overflow the
// stack of the code that walks them (the body is sent on as JSON).
const MAX_BODY_DEPTH = 64;

// How deep the JSON text nests, read without recursion.
function nestingDepth(text) {
  let depth = 0;
  let max = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    if (inString) {
      if (ch === 0x5c) i++;
      else if (ch === 0x22) inString = false;
    } else if (ch === 0x22) inString = true;
    else if (ch === 0x5b || ch === 0x7b) max = Math.max(max, ++depth);
    else if (ch === 0x5d || ch === 0x7d) depth--;
  }
  return max;
}

// Whether an id anywhere in the body ("id", "…Id", "…_id") is "." or "..": such an
// id would be a path step in a storage key or a local path.
function holdsPathStepId(body) {
  const pending = [body];
  while (pending.length > 0) {
    const value = pending.pop();
    if (value === null || typeof value !== 'object') continue;
    for (const [key, inner] of Object.entries(value)) {
      if (typeof inner === 'string' && /(^id|Id|_id)$/.test(key) && ['.', '..'].includes(inner.trim())) return true;
      if (inner !== null && typeof inner === 'object') pending.push(inner);
    }
  }
  return false;
}

// The request body as an object with "businessId" and "action", or a refusal.
export async function readCall(request, ctx) {
  if (request.method === 'OPTIONS') return { response: new Response(null, { status: 204 }) };
  if (request.method !== 'POST') return { response: refuse(405, 'Yalnızca POST desteklenir.') };
  const actor = ctx.claims?.sub;
  if (!actor || ctx.claims?.role !== 'authenticated') {
    return { response: refuse(401, 'Bu işlem için bulut hesabınızla giriş yapın.') };
  }
  let body;
  try {
    const text = await request.text();
    if (nestingDepth(text) > MAX_BODY_DEPTH) return { response: refuse(400, 'İstek gövdesi çok derin iç içe.') };
    body = JSON.parse(text);
  } catch {
    return { response: refuse(400, 'İstek gövdesi geçerli bir JSON nesnesi değil.') };
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    return { response: refuse(400, 'İstek gövdesi geçerli bir JSON nesnesi değil.') };
  }
  if (holdsPathStepId(body)) return { response: refuse(400, 'Kimlik "." veya ".." olamaz.') };
  const businessId = typeof body.businessId === 'string' ? body.businessId.trim() : '';
  const action = typeof body.action === 'string' ? body.action : '';
  if (!businessId) return { response: refuse(400, 'İşletme bilgisi eksik.') };
  if (!action) return { response: refuse(400, 'İşlem adı eksik.') };
  if (businessId.length > 255) return { response: refuse(400, 'İşletme bilgisi geçersiz.') };
  if (action.length > 64) return { response: refuse(400, 'Bilinmeyen işlem.') };
  return { actor, businessId, action, body };
}

// A procedure answer of the shape {"status", "body"} as a Response.
export function fromProcedure(answer) {
  const status = Number.isInteger(answer?.status) ? answer.status : 500;
  const body = answer?.body && typeof answer.body === 'object' ? answer.body : { message: 'Sunucu hatası.' };
  return json(status, body);
}
