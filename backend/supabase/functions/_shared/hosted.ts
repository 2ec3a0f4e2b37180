// The ctx of a hosted project: the caller is verified by the auth service,
// procedures and admin operations use the service role from the function's
// environment. The key never leaves the function.
import { createClient } from 'npm:@supabase/supabase-js@2';

function fail(error: { message?: string; code?: string; status?: number }): never {
  const err = new Error(error.message ?? 'request failed') as Error & { code?: string; status?: number };
  err.code = error.code;
  err.status = error.status;
  throw err;
}

export async function hostedCtx(req: Request) {
  const env = Deno.env.toObject();
  const service = createClient(env.SUPABASE_URL, env.SUPABASE_SERVICE_ROLE_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
  });
  const token = (req.headers.get('authorization') ?? '').replace(/^Bearer\s+/i, '');
  let claims = null;
  if (token) {
    const { data, error } = await service.auth.getUser(token);
    if (!error && data?.user) claims = { sub: data.user.id, role: 'authenticated', email: data.user.email };
  }
  return {
    claims,
    env: { BOOKING_PUBLIC_BASE_URL: env.BOOKING_PUBLIC_BASE_URL ?? '' },
    async rpc(name: string, args: Record<string, unknown>) {
      const { data, error } = await service.rpc(name, args);
      if (error) fail(error);
      return data;
    },
    authAdmin: {
      async createUser(attrs: Record<string, unknown>) {
        const { data, error } = await service.auth.admin.createUser(attrs);
        if (error) fail(error);
        return data;
      },
      async updateUserById(id: string, attrs: Record<string, unknown>) {
        const { data, error } = await service.auth.admin.updateUserById(id, attrs);
        if (error) fail(error);
        return data;
      },
      async deleteUser(id: string) {
        const { data, error } = await service.auth.admin.deleteUser(id);
        if (error) fail(error);
        return data;
      },
    },
    storage: {
      async upload(bucket: string, key: string, bytes: Uint8Array, contentType: string) {
        const { error } = await service.storage.from(bucket).upload(key, bytes, { contentType, upsert: true });
        if (error) fail(error);
      },
      publicUrl(bucket: string, key: string) {
        return service.storage.from(bucket).getPublicUrl(key).data.publicUrl;
      },
    },
  };
}
