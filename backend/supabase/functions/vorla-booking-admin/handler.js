// "vorla-booking-admin": the online booking configuration, the public logo
// and the server-side slot guard. Rights, slot rule and storage of the
// configuration are in public.booking_admin; this handler normalises the
// address name, stores the logo and builds the public link.
import { callProcedure, fromProcedure, json, readCall, refuse } from '../_shared/common.js';

const LOGO_BUCKET = 'booking-logos';
const LOGO_MAX_BYTES = 2 * 1024 * 1024;
const LOGO_TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/webp': 'webp' };

// The same address-name rule the settings page applies after a save.
export function slugify(text) {
  const lowered = String(text ?? '')
    .replace(/İ/g, 'i')
    .toLowerCase()
    .replace(/[çğıöşü]/g, (c) => ({ ç: 'c', ğ: 'g', ı: 'i', ö: 'o', ş: 's', ü: 'u' })[c]);
  const cleaned = lowered.replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return cleaned === '' ? 'isletme' : cleaned.slice(0, 64);
}

function publicUrl(ctx, slug) {
  if (!slug) return '';
  const base = String(ctx.env?.BOOKING_PUBLIC_BASE_URL ?? '').replace(/\/+$/, '');
  return base ? `${base}/${slug}` : '';
}

function decodeBase64(text) {
  if (typeof text !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) return null;
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

async function uploadLogo(ctx, businessId, body) {
  const ext = LOGO_TYPES[typeof body.logoMimeType === 'string' ? body.logoMimeType.trim().toLowerCase() : ''];
  if (!ext) return refuse(400, 'Logo PNG, JPG veya WEBP olmalıdır.');
  const bytes = decodeBase64(body.logoBase64);
  if (!bytes || bytes.length === 0) return refuse(400, 'Logo dosyası okunamadı.');
  if (bytes.length > LOGO_MAX_BYTES) return refuse(413, 'Logo dosyası en fazla 2 MB olabilir.');
  if (!ctx.storage) return refuse(501, 'Logo yükleme bu sunucuda desteklenmiyor.');
  // A fresh name per upload: the public address changes, so no cached old logo is shown.
  const key = `${businessId}/logo-${crypto.randomUUID()}.${ext}`;
  await ctx.storage.upload(LOGO_BUCKET, key, bytes, body.logoMimeType.trim().toLowerCase());
  return json(200, { ok: true, url: ctx.storage.publicUrl(LOGO_BUCKET, key) });
}

export async function handle(request, ctx) {
  const call = await readCall(request, ctx);
  if (call.response) return call.response;
  const { actor, businessId, action, body } = call;

  const payload = { ...body };
  delete payload.businessId;
  delete payload.action;
  delete payload.logoBase64; // the rights check needs no bytes
  if (action === 'saveConfig' && payload.profile && typeof payload.profile === 'object' && !Array.isArray(payload.profile)) {
    payload.profile = { ...payload.profile, slug: slugify(payload.profile.slug) };
  }

  const { answer, response } = await callProcedure(ctx, 'booking_admin', {
    p_actor: actor,
    p_business_id: businessId,
    p_action: action,
    p_payload: payload,
  });
  if (response) return response;
  if (answer?.status !== 200) return fromProcedure(answer);

  if (action === 'uploadLogo') return uploadLogo(ctx, businessId, body);
  if (action === 'getConfig') return json(200, { ...answer.body, publicUrl: publicUrl(ctx, answer.body.profile?.slug) });
  if (action === 'saveConfig') return json(200, { ...answer.body, publicUrl: publicUrl(ctx, answer.body.slug) });
  return json(200, answer.body);
}
