// "manage-business-user": creates, updates, resets, repairs, deletes and
// (de)activates the cloud logins of a business. The rights check and the
// profile live in the database (business_user_prepare / _commit); this
// handler does the auth-side step between them.
import { callProcedure, fromProcedure, json, readCall, refuse } from '../_shared/common.js';

function authFailure(err) {
  const text = String(err?.message || '');
  if (err?.code === 'email_exists' || /already been registered/i.test(text)) {
    return refuse(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
  }
  if (err?.code === 'weak_password' || /password/i.test(text)) {
    return refuse(400, 'Bulut şifresi kabul edilmedi. En az 8 karakterlik farklı bir şifre deneyin.');
  }
  return refuse(502, 'Bulut kullanıcı hesabı güncellenemedi.');
}

export async function handle(request, ctx) {
  const call = await readCall(request, ctx);
  if (call.response) return call.response;
  const { actor, businessId, action, body } = call;

  const { answer: prepared, response } = await callProcedure(ctx, 'business_user_prepare', {
    p_actor: actor,
    p_business_id: businessId,
    p_action: action,
    p_payload: body,
  });
  if (response) return response;
  if (prepared?.status !== 200) return fromProcedure(prepared);
  const plan = prepared.plan;
  const password = typeof body.temporaryPassword === 'string' ? body.temporaryPassword : '';

  let authUserId = plan.authUserId;
  let created = false;
  try {
    if (plan.createAuthUser) {
      const { user } = await ctx.authAdmin.createUser({
        email: plan.email,
        password,
        email_confirm: true,
        user_metadata: { display_name: typeof body.displayName === 'string' ? body.displayName : '' },
      });
      authUserId = user.id;
      created = true;
    } else if (plan.deleteAuthUser) {
      await ctx.authAdmin.deleteUser(authUserId);
    } else {
      const attrs = {};
      if (plan.updateEmail) attrs.email = plan.email;
      if (plan.setPassword) attrs.password = password;
      if (Object.keys(attrs).length > 0) await ctx.authAdmin.updateUserById(authUserId, attrs);
    }
  } catch (err) {
    return authFailure(err);
  }

  // A login made for this call must not outlive its failed profile. If even
  // its deletion fails, the record below lets only this business take it up again.
  const undo = async (refusal) => {
    if (created) await ctx.authAdmin.deleteUser(authUserId).catch(() => {});
    return refusal;
  };
  if (created) {
    const recorded = await callProcedure(ctx, 'business_user_created', {
      p_actor: actor,
      p_business_id: businessId,
      p_auth_user_id: authUserId,
    });
    if (recorded.response) return undo(recorded.response);
    if (recorded.answer?.status !== 200) return undo(fromProcedure(recorded.answer));
  }

  const { answer: committed, response: failed } = await callProcedure(ctx, 'business_user_commit', {
    p_actor: actor,
    p_business_id: businessId,
    p_action: action,
    p_auth_user_id: authUserId,
    p_payload: body,
  });
  if (failed) return undo(refuse(failed.status, 'Bulut kullanıcı profili kaydedilemedi.'));
  if (committed?.status !== 200) return undo(fromProcedure(committed));
  return json(200, committed.body);
}
