-- The database half of the "manage-business-user" function. The function
-- verifies the caller's token, asks business_user_prepare what to do, does
-- the auth-side work (create the login, set its password or e-mail, delete
-- it) and then records the profile with business_user_commit. Both run with
-- the service role only; both check the caller's rights themselves.

-- Refusal or success, in the shape the function answers.
create function private.user_admin_refusal(p_status integer, p_message text) returns jsonb
language sql immutable
set search_path = ''
as $$ select jsonb_build_object('status', p_status, 'body', jsonb_build_object('message', p_message)) $$;

-- The permissions a profile may hold: known names only, all of them for the owner.
create function private.normalized_permissions(p_role text, p_value jsonb) returns text[]
language sql immutable
set search_path = ''
as $$
  select case
    when p_role = 'İşletme sahibi' then private.all_permissions()
    else coalesce((
      select array_agg(name order by first_pos)
      from (select e.value #>> '{}' as name, min(e.ordinality) as first_pos
            from jsonb_array_elements(case when jsonb_typeof(p_value) = 'array' then p_value else '[]'::jsonb end)
                 with ordinality e
            where jsonb_typeof(e.value) = 'string' and (e.value #>> '{}') = any (private.all_permissions())
            group by 1) known), '{}'::text[])
  end
$$;

-- Auth lookups for the preparation below. Definer: the API roles, the
-- service role included, cannot read auth.users.
create function private.auth_user_id_by_email(p_email text) returns uuid
language sql stable security definer
set search_path = ''
as $$ select u.id from auth.users u where lower(u.email) = lower(p_email) limit 1 $$;

create function private.auth_user_email(p_id uuid) returns text
language sql stable security definer
set search_path = ''
as $$ select u.email from auth.users u where u.id = p_id $$;

create function public.business_user_prepare(p_actor uuid, p_business_id text, p_action text, p_payload jsonb)
returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_auth_id_text text := btrim(coalesce(private.json_text(v_payload -> 'authUserId'), ''));
  v_app_user_id text := btrim(coalesce(private.json_text(v_payload -> 'appUserId'), ''));
  v_email text := lower(btrim(coalesce(private.json_text(v_payload -> 'email'), '')));
  v_password text := coalesce(private.json_text(v_payload -> 'temporaryPassword'), '');
  v_role text := coalesce(nullif(btrim(coalesce(private.json_text(v_payload -> 'role'), '')), ''), 'Personel');
  v_is_owner boolean;
  v_target public.business_user_profiles;
  v_auth_id uuid;
  v_auth_email text;
  v_email_owner uuid;
  v_email_owner_business text;
begin
  if p_actor is null then
    return private.user_admin_refusal(401, 'Oturum bulunamadı.');
  end if;
  v_actor := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_actor.auth_user_id is null or not private.has_permission(v_actor, 'usersManage') then
    return private.user_admin_refusal(403, 'Kullanıcı yönetimi yetkiniz yok.');
  end if;
  v_is_owner := v_actor.role = 'İşletme sahibi';
  if p_action not in ('create', 'update', 'resetPassword', 'repairCredentials', 'delete', 'toggle') then
    return private.user_admin_refusal(400, 'Bilinmeyen kullanıcı işlemi.');
  end if;

  if v_auth_id_text ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    v_auth_id := v_auth_id_text::uuid;
    select * into v_target from public.business_user_profiles p
    where p.auth_user_id = v_auth_id and p.business_id = p_business_id;
  end if;

  -- Actions on one existing login of this business.
  if p_action in ('resetPassword', 'delete', 'toggle') then
    if v_target.auth_user_id is null then
      return private.user_admin_refusal(404, 'Bulut kullanıcısı bulunamadı.');
    end if;
    if v_target.role = 'İşletme sahibi' and not v_is_owner then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if p_action = 'resetPassword' and char_length(v_password) < 8 then
      return private.user_admin_refusal(400, 'Bulut şifresi en az 8 karakter olmalıdır.');
    end if;
    if p_action = 'delete' and (v_target.auth_user_id = p_actor or v_target.role = 'İşletme sahibi') then
      return private.user_admin_refusal(403, 'Bu hesap buradan silinemez.');
    end if;
    if p_action = 'toggle' then
      if jsonb_typeof(v_payload -> 'isActive') is distinct from 'boolean' then
        return private.user_admin_refusal(400, 'Kullanıcı durumu geçersiz.');
      end if;
      if v_target.auth_user_id = p_actor and not (v_payload ->> 'isActive')::boolean then
        return private.user_admin_refusal(403, 'Kendi hesabınızı pasife alamazsınız.');
      end if;
    end if;
    return jsonb_build_object('status', 200, 'plan', jsonb_build_object(
      'authUserId', v_target.auth_user_id,
      'setPassword', p_action = 'resetPassword',
      'deleteAuthUser', p_action = 'delete'));
  end if;

  -- create, update, repairCredentials: a login with an e-mail and a profile.
  if position('@' in v_email) = 0 then
    return private.user_admin_refusal(400, 'Geçerli bir e-posta adresi girin.');
  end if;
  if v_role = 'İşletme sahibi' and not v_is_owner then
    return private.user_admin_refusal(403, 'İşletme sahibi rolünü yalnızca işletme sahibi verebilir.');
  end if;
  if v_payload ? 'isActive' and jsonb_typeof(v_payload -> 'isActive') <> 'boolean' then
    return private.user_admin_refusal(400, 'Kullanıcı durumu geçersiz.');
  end if;

  if v_target.auth_user_id is null and v_app_user_id <> '' then
    select * into v_target from public.business_user_profiles p
    where p.business_id = p_business_id and p.app_user_id = v_app_user_id
    order by p.created_at desc nulls last limit 1;
  end if;
  if v_target.auth_user_id is null and p_action = 'update' then
    return private.user_admin_refusal(404, 'Bulut kullanıcısı bulunamadı.');
  end if;
  if v_target.auth_user_id is not null then
    if v_target.role = 'İşletme sahibi' and not v_is_owner then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if v_target.auth_user_id = p_actor
       and (v_role <> v_target.role or coalesce((v_payload ->> 'isActive')::boolean, true) = false) then
      return private.user_admin_refusal(403, 'Kendi hesabınızın rolünü veya durumunu buradan değiştiremezsiniz.');
    end if;
    v_auth_email := private.auth_user_email(v_target.auth_user_id);
  end if;

  v_email_owner := private.auth_user_id_by_email(v_email);
  if v_email_owner is not null and v_email_owner is distinct from v_target.auth_user_id then
    select p.business_id into v_email_owner_business from public.business_user_profiles p
    where p.auth_user_id = v_email_owner;
    if v_email_owner_business is not null or v_target.auth_user_id is not null then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
    -- A login without any profile (a half-finished earlier attempt) is taken over.
    v_target.auth_user_id := v_email_owner;
    v_auth_email := v_email;
  end if;

  if (v_target.auth_user_id is null or p_action = 'repairCredentials') and char_length(v_password) < 8 then
    return private.user_admin_refusal(400, 'Bulut şifresi en az 8 karakter olmalıdır.');
  end if;
  if v_password <> '' and char_length(v_password) < 8 then
    return private.user_admin_refusal(400, 'Bulut şifresi en az 8 karakter olmalıdır.');
  end if;

  return jsonb_build_object('status', 200, 'plan', jsonb_build_object(
    'authUserId', v_target.auth_user_id,
    'createAuthUser', v_target.auth_user_id is null,
    'email', v_email,
    'updateEmail', v_target.auth_user_id is not null and lower(coalesce(v_auth_email, '')) <> v_email,
    'setPassword', v_target.auth_user_id is not null and v_password <> ''));
end
$$;

-- Records the profile after the auth-side work succeeded.
create function public.business_user_commit(
  p_actor uuid, p_business_id text, p_action text, p_auth_user_id uuid, p_payload jsonb
) returns jsonb
language plpgsql volatile
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_role text := coalesce(nullif(btrim(coalesce(private.json_text(v_payload -> 'role'), '')), ''), 'Personel');
  v_email text := lower(btrim(coalesce(private.json_text(v_payload -> 'email'), '')));
  v_password_set boolean := coalesce(private.json_text(v_payload -> 'temporaryPassword'), '') <> '';
  v_other text;
begin
  v_actor := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_actor.auth_user_id is null or not private.has_permission(v_actor, 'usersManage') then
    return private.user_admin_refusal(403, 'Kullanıcı yönetimi yetkiniz yok.');
  end if;

  if p_action in ('create', 'update', 'repairCredentials') then
    select p.business_id into v_other from public.business_user_profiles p where p.auth_user_id = p_auth_user_id;
    if v_other is not null and v_other <> p_business_id then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
    insert into public.business_user_profiles as p
      (business_id, auth_user_id, app_user_id, display_name, email, role, permissions, linked_staff_id,
       is_active, must_change_password)
    values
      (p_business_id, p_auth_user_id,
       btrim(coalesce(private.json_text(v_payload -> 'appUserId'), '')),
       btrim(coalesce(private.json_text(v_payload -> 'displayName'), '')),
       v_email, v_role, private.normalized_permissions(v_role, v_payload -> 'permissions'),
       nullif(btrim(coalesce(private.json_text(v_payload -> 'linkedStaffId'), '')), ''),
       coalesce((v_payload ->> 'isActive')::boolean, true),
       v_password_set)
    on conflict (auth_user_id) do update set
      app_user_id = coalesce(nullif(excluded.app_user_id, ''), p.app_user_id),
      display_name = excluded.display_name,
      email = excluded.email,
      role = excluded.role,
      permissions = excluded.permissions,
      linked_staff_id = excluded.linked_staff_id,
      is_active = excluded.is_active,
      -- a password set by someone else is temporary
      must_change_password = p.must_change_password or v_password_set,
      updated_at = now();
    return jsonb_build_object('status', 200, 'body',
      jsonb_build_object('ok', true, 'email', v_email, 'authUserId', p_auth_user_id));
  elsif p_action = 'resetPassword' then
    update public.business_user_profiles p set must_change_password = true, updated_at = now()
    where p.auth_user_id = p_auth_user_id and p.business_id = p_business_id;
  elsif p_action = 'toggle' then
    update public.business_user_profiles p set is_active = (v_payload ->> 'isActive')::boolean, updated_at = now()
    where p.auth_user_id = p_auth_user_id and p.business_id = p_business_id;
  elsif p_action = 'delete' then
    delete from public.business_user_profiles p
    where p.auth_user_id = p_auth_user_id and p.business_id = p_business_id;
  end if;
  return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true, 'authUserId', p_auth_user_id));
end
$$;

revoke all on function public.business_user_prepare(uuid, text, text, jsonb),
  public.business_user_commit(uuid, text, text, uuid, jsonb) from public, anon, authenticated;
grant execute on function public.business_user_prepare(uuid, text, text, jsonb),
  public.business_user_commit(uuid, text, text, uuid, jsonb) to service_role;

-- Helpers in "private" are for the procedures above and the policies only.
revoke execute on all functions in schema private from public;
grant execute on all functions in schema private to service_role;
grant execute on function private.active_business_ids(), private.is_active_member(text) to authenticated;
