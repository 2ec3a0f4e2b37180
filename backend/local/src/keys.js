// Project keys and the JWT secret, generated at first start and kept in the
// data folder (mode 0600).
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const KEY_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_';

function randomKeyBody(length) {
  const bytes = crypto.randomBytes(length);
  let out = '';
  for (const b of bytes) out += KEY_ALPHABET[b % KEY_ALPHABET.length];
  return out;
}

export function loadOrCreateSecrets(dataDir) {
  const file = path.join(dataDir, 'secrets.json');
  if (fs.existsSync(file)) {
    fs.chmodSync(file, 0o600);
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  }
  const secrets = {
    jwtSecret: crypto.randomBytes(48).toString('base64url'),
    // Same outward form as hosted keys: vendor prefix + 31 characters.
    publishableKey: `sb_publishable_${randomKeyBody(31)}`,
    secretKey: `sb_secret_${randomKeyBody(31)}`,
  };
  fs.writeFileSync(file, JSON.stringify(secrets, null, 2), { mode: 0o600 });
  return secrets;
}
