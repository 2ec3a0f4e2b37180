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

// A body over the limit is read to its end and dropped before the refusal: an
// answer while the client still sends would reset its connection.
export async function readBody(req, limit = 64 * 1024 * 1024) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size <= limit) chunks.push(chunk);
  }
  if (size > limit) throw new HttpError(413, { statusCode: '413', error: 'Payload too large', message: 'The object exceeded the maximum allowed size' });
  return Buffer.concat(chunks);
}

// Deeper nesting than any request of the program needs; deeper values would
// overflow the stack of the code that walks them.
const MAX_JSON_DEPTH = 512;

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

export async function readJson(req, makeError) {
  return (await readJsonText(req, makeError)).value;
}

// The parsed body and its text: the text keeps numbers a JavaScript number
// cannot hold (1e400, long integers), as the hosted server hands them on.
export async function readJsonText(req, makeError) {
  const raw = await readBody(req, 8 * 1024 * 1024);
  if (raw.length === 0) return { value: {}, text: '{}' };
  const refuse = () => (makeError ? makeError() : new HttpError(400, { message: 'Could not parse request body as JSON' }));
  const text = raw.toString('utf8');
  if (nestingDepth(text) > MAX_JSON_DEPTH) throw refuse();
  try {
    return { value: JSON.parse(text), text };
  } catch {
    throw refuse();
  }
}
