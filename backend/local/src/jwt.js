// HS256 JSON Web Tokens.
import crypto from 'node:crypto';

const b64 = (value) => Buffer.from(value).toString('base64url');

export function signJwt(payload, secret) {
  const head = b64(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64(JSON.stringify(payload));
  const sig = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${sig}`;
}

export class JwtError extends Error {
  constructor(message, reason) {
    super(message);
    this.reason = reason; // 'invalid' | 'expired'
  }
}

// Answers the claims, or throws JwtError. Only HS256 is accepted ("alg: none"
// and key confusion are refused by construction).
export function verifyJwt(token, secret, nowSeconds = Math.floor(Date.now() / 1000)) {
  const parts = typeof token === 'string' ? token.split('.') : [];
  if (parts.length !== 3) throw new JwtError('token is malformed', 'invalid');
  let header;
  let claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    throw new JwtError('token is malformed', 'invalid');
  }
  if (header?.alg !== 'HS256') throw new JwtError('signing method is not HS256', 'invalid');
  const expected = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    throw new JwtError('signature is invalid', 'invalid');
  }
  if (!claims || typeof claims !== 'object') throw new JwtError('token is malformed', 'invalid');
  if (typeof claims.exp !== 'number' || claims.exp <= nowSeconds) throw new JwtError('token is expired', 'expired');
  return claims;
}
