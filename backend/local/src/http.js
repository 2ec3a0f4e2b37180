// Small HTTP helpers shared by the route modules.
export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(typeof body === 'object' ? body.message || body.msg || JSON.stringify(body) : String(body));
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export function sendJson(res, status, body, headers = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
  res.end(text);
}

export function sendEmpty(res, status, headers = {}) {
  res.writeHead(status, headers);
  res.end();
}

export async function readBody(req, limit = 64 * 1024 * 1024) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) throw new HttpError(413, { statusCode: '413', error: 'Payload too large', message: 'The object exceeded the maximum allowed size' });
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

export async function readJson(req, makeError) {
  const raw = await readBody(req, 8 * 1024 * 1024);
  if (raw.length === 0) return {};
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    throw makeError ? makeError() : new HttpError(400, { message: 'Could not parse request body as JSON' });
  }
}
