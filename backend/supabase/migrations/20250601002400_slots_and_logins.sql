-- Slots of appointments and staff members of other branches, look-alike logins,
-- and switched-off logins.
--
-- A login of some branches could reserve a slot under the id of another
-- branch's appointment that held none yet (the row then named his branch and
-- locked its own branch out), or take the time of a staff member who works
-- only elsewhere. A user manager of some branches could make a login with a
-- role the program does not know, an app user id that differs from another
-- login's only in its letters' case, or a staff link to no staff member (an
-- empty reach, which passed as within his own); "create" with an existing
-- login's app user id re-addressed that login. A switched-off login kept
-- refreshing its session and could still file and cancel deletion requests.

-- Texts ----------------------------------------------------------------------------

-- Does an id hold a blank, a control or an invisible character anywhere? The
-- program's ids never do; one that does only looks like another id.
create function private.id_text_unclean(p_text text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_text ~ '[\u0001-\u0020\u007f-\u00a0\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180e\u2000-\u200f\u2028-\u202f\u205f-\u206f\u3000\u3164\ufeff\uffa0]'
$$;

-- An id as people read it: without such characters and without the letters' case.
create function private.id_fold(p_text text) returns text
language sql immutable
set search_path = ''
as $$
  select lower(regexp_replace(coalesce(p_text, ''),
    '[\u0001-\u0020\u007f-\u00a0\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180e\u2000-\u200f\u2028-\u202f\u205f-\u206f\u3000\u3164\ufeff\uffa0]',
    '', 'g'))
$$;

-- The branches of a staff record as the program reads them: its list, the main
-- branch for an empty one.
create function private.staff_payload_branches(p_payload jsonb) returns text[]
language sql immutable
set search_path = ''
as $$
  select case
    when jsonb_typeof(p_payload -> 'branchIds') = 'array' and jsonb_array_length(p_payload -> 'branchIds') > 0
      then array(select private.element_text(e.value) from jsonb_array_elements(p_payload -> 'branchIds') e)
    else array['branch-main'] end
$$;

-- User administration -----------------------------------------------------------------

-- Sizes and forms of what a profile call stores: a role is one of the program's
-- four, an app user id and a staff link are single texts without blanks or
-- invisible characters.
create or replace function private.user_payload_refusal(p_payload jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$
  select case
    when char_length(private.json_text(p_payload -> 'email')) > 254
      then private.user_admin_refusal(400, 'E-posta adresi en fazla 254 karakter olabilir.')
    when char_length(private.json_text(p_payload -> 'displayName')) > 200
      then private.user_admin_refusal(400, 'Ad en fazla 200 karakter olabilir.')
    when char_length(private.json_text(p_payload -> 'appUserId')) > 255
         or char_length(private.json_text(p_payload -> 'linkedStaffId')) > 255
         or char_length(private.json_text(p_payload -> 'authUserId')) > 255
      then private.user_admin_refusal(400, 'Kullanıcı ve personel kimlikleri en fazla 255 karakter olabilir.')
    when char_length(private.json_text(p_payload -> 'role')) > 64
      then private.user_admin_refusal(400, 'Rol en fazla 64 karakter olabilir.')
    when octet_length(private.json_text(p_payload -> 'temporaryPassword')) > 72
      then private.user_admin_refusal(400,
             'Bulut şifresi en fazla 72 bayt olabilir (Türkçe harfler ikişer bayt sayılır).')
    when private.json_array_len(p_payload -> 'permissions') > 100
      then private.user_admin_refusal(400, 'Yetki listesi geçersiz.')
    when coalesce(jsonb_typeof(p_payload -> 'role'), 'null') <> 'null'
         and (jsonb_typeof(p_payload -> 'role') <> 'string'
              or btrim(p_payload ->> 'role') not in ('İşletme sahibi', 'Yönetici', 'Resepsiyon', 'Personel'))
      then private.user_admin_refusal(400,
             'Rol "İşletme sahibi", "Yönetici", "Resepsiyon" veya "Personel" olmalıdır.')
    when coalesce(jsonb_typeof(p_payload -> 'appUserId'), 'null') <> 'null'
         and (jsonb_typeof(p_payload -> 'appUserId') <> 'string' or private.id_text_unclean(p_payload ->> 'appUserId'))
      then private.user_admin_refusal(400,
             'Uygulama kullanıcısı kimliği boşluk veya görünmez karakter içermeyen tek bir metin olmalıdır.')
    when coalesce(jsonb_typeof(p_payload -> 'linkedStaffId'), 'null') <> 'null'
         and (jsonb_typeof(p_payload -> 'linkedStaffId') <> 'string'
              or private.id_text_unclean(p_payload ->> 'linkedStaffId'))
      then private.user_admin_refusal(400,
             'Bağlı personel kimliği boşluk veya görünmez karakter içermeyen tek bir metin olmalıdır.')
  end
$$;

-- As before, and a login is linked only to a staff member the business has,
-- under his exact id. A user manager of some branches names only one whose
-- record is here (one without a record has no branch, which passed as within
-- his); others may name one their device has not uploaded yet.
create or replace function private.user_target_refusal(
  p_actor public.business_user_profiles, p_target public.business_user_profiles, p_link text
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_branches text[] := private.user_admin_branches(p_actor);
  v_probe public.business_user_profiles := p_actor;
  v_exact boolean;
begin
  if p_link is not null then
    v_exact := exists (select 1 from public.salon_records r
                       where r.business_id = p_actor.business_id and r.entity_type = 'staff'
                         and r.record_id = p_link and r.deleted_at is null);
    if not v_exact
       and (v_branches is not null
            or exists (select 1 from public.salon_records r
                       where r.business_id = p_actor.business_id and r.entity_type = 'staff'
                         and private.id_fold(r.record_id) = private.id_fold(p_link))) then
      return private.user_admin_refusal(404, 'Bağlı personel bulunamadı. Personel listesinden bir personel seçin.');
    end if;
  end if;
  if p_actor.role = 'İşletme sahibi' then
    return null;
  end if;
  if p_target.auth_user_id is not null and p_target.auth_user_id <> p_actor.auth_user_id then
    if p_target.role = 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if not (private.granted_permissions(p_actor.role, p_actor.permissions)
            @> private.granted_permissions(p_target.role, p_target.permissions)) then
      return private.user_admin_refusal(403, 'Bu kullanıcının sizde olmayan yetkileri var; bu hesabı değiştiremezsiniz.');
    end if;
    if v_branches is not null and not (v_branches @> private.profile_branch_ids(p_target)) then
      return private.user_admin_refusal(403,
        'Bu kullanıcı yetkili olmadığınız bir mağazada çalışıyor; bu hesabı değiştiremezsiniz.');
    end if;
  end if;
  if p_link is not null and v_branches is not null then
    v_probe.linked_staff_id := p_link;
    if not (v_branches @> private.profile_branch_ids(v_probe)) then
      return private.user_admin_refusal(403, 'Kullanıcıyı yetkili olmadığınız bir mağazanın personeline bağlayamazsınız.');
    end if;
  end if;
  return null;
end
$$;

-- An app user id names one login of the business, whatever the case of its
-- letters. A login that already shares one keeps it.
create or replace function private.user_app_id_refusal(
  p_business_id text, p_target public.business_user_profiles, p_app_user_id text
) returns jsonb
language sql stable
set search_path = ''
as $$
  select private.user_admin_refusal(409, 'Bu uygulama kullanıcısı başka bir bulut hesabına bağlı.')
  where p_app_user_id <> '' and p_app_user_id is distinct from p_target.app_user_id
    and exists (select 1 from public.business_user_profiles p
                where p.business_id = p_business_id
                  and private.id_fold(p.app_user_id) = private.id_fold(p_app_user_id)
                  and p.auth_user_id is distinct from p_target.auth_user_id)
$$;

-- As before, but "create" makes a new login or takes up the business's own
-- unused one: it never turns into a change of an existing login.
create or replace function public.business_user_prepare(p_actor uuid, p_business_id text, p_action text, p_payload jsonb)
returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_auth_id_text text;
  v_app_user_id text;
  v_email text;
  v_password text;
  v_role text;
  v_is_owner boolean;
  v_target public.business_user_profiles;
  v_auth_id uuid;
  v_auth_email text;
  v_email_owner uuid;
  v_email_owner_business text;
  v_refusal jsonb;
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
  v_refusal := private.user_payload_refusal(v_payload);
  if v_refusal is not null then
    return v_refusal;
  end if;
  v_auth_id_text := btrim(coalesce(private.json_text(v_payload -> 'authUserId'), ''));
  v_app_user_id := coalesce(private.json_text(v_payload -> 'appUserId'), '');
  v_email := lower(btrim(coalesce(private.json_text(v_payload -> 'email'), '')));
  v_password := coalesce(private.json_text(v_payload -> 'temporaryPassword'), '');
  v_role := coalesce(nullif(btrim(coalesce(private.json_text(v_payload -> 'role'), '')), ''), 'Personel');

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
    v_refusal := private.user_target_refusal(v_actor, v_target, null);
    if v_refusal is not null then
      return v_refusal;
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
  if p_action = 'create' and v_target.auth_user_id is not null then
    return private.user_admin_refusal(409, 'Bu bulut hesabı zaten kayıtlı. Mevcut hesabı değiştirmek için kullanıcıyı güncelleyin.');
  end if;

  -- An update or a repair may name its login by the app user id alone; a create
  -- with a taken one is refused below.
  if v_target.auth_user_id is null and v_app_user_id <> '' and p_action <> 'create' then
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
    -- The linked staff member decides a login's branches and appointments: another one is a right too.
    if v_target.auth_user_id = p_actor and not v_is_owner
       and private.user_payload_link(v_payload) is distinct from v_target.linked_staff_id then
      return private.user_admin_refusal(403, 'Kendi hesabınızın bağlı personelini değiştiremezsiniz.');
    end if;
    v_auth_email := private.auth_user_email(v_target.auth_user_id);
  end if;
  v_refusal := coalesce(
    private.user_target_refusal(v_actor, v_target,
      case when private.user_payload_link(v_payload) is distinct from v_target.linked_staff_id
           then private.user_payload_link(v_payload) end),
    private.user_permission_refusal(v_actor, v_target, v_role, v_payload -> 'permissions'),
    private.user_reach_refusal(v_actor, v_target, private.user_profile_after(v_target, p_business_id, v_role, v_payload)),
    private.user_app_id_refusal(p_business_id, v_target, v_app_user_id));
  if v_refusal is not null then
    return v_refusal;
  end if;

  v_email_owner := private.auth_user_id_by_email(v_email);
  if v_email_owner is not null and v_email_owner is distinct from v_target.auth_user_id then
    select p.business_id into v_email_owner_business from public.business_user_profiles p
    where p.auth_user_id = v_email_owner;
    -- Only this business's own unused login of an earlier, half-finished attempt is taken up again.
    if v_email_owner_business is not null or v_target.auth_user_id is not null
       or not private.login_reusable_by(v_email_owner, p_business_id) then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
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

-- Records the profile after the auth-side work succeeded, as before; a create
-- finds no profile for its login, and two calls naming look-alike app user ids
-- take their turns.
create or replace function public.business_user_commit(
  p_actor uuid, p_business_id text, p_action text, p_auth_user_id uuid, p_payload jsonb
) returns jsonb
language plpgsql volatile
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
  v_target public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_role text;
  v_email text;
  v_password_set boolean;
  v_app_user_id text;
  v_other text;
  v_refusal jsonb;
begin
  v_actor := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_actor.auth_user_id is null or not private.has_permission(v_actor, 'usersManage') then
    return private.user_admin_refusal(403, 'Kullanıcı yönetimi yetkiniz yok.');
  end if;
  v_refusal := private.user_payload_refusal(v_payload);
  if v_refusal is not null then
    return v_refusal;
  end if;
  v_role := coalesce(nullif(btrim(coalesce(private.json_text(v_payload -> 'role'), '')), ''), 'Personel');
  v_email := lower(btrim(coalesce(private.json_text(v_payload -> 'email'), '')));
  v_password_set := coalesce(private.json_text(v_payload -> 'temporaryPassword'), '') <> '';
  v_app_user_id := coalesce(private.json_text(v_payload -> 'appUserId'), '');

  if p_action in ('create', 'update', 'repairCredentials') then
    -- Two calls giving one app user id to two logins take their turns here.
    perform pg_advisory_xact_lock(hashtextextended(p_business_id || '/' || private.id_fold(v_app_user_id), 0));
    select * into v_target from public.business_user_profiles p where p.auth_user_id = p_auth_user_id;
    v_other := v_target.business_id;
    if v_other is not null and v_other <> p_business_id then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
    if p_action = 'create' and v_target.auth_user_id is not null then
      return private.user_admin_refusal(409, 'Bu bulut hesabı zaten kayıtlı. Mevcut hesabı değiştirmek için kullanıcıyı güncelleyin.');
    end if;
    if v_target.role = 'İşletme sahibi' and v_actor.role <> 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if v_role = 'İşletme sahibi' and v_actor.role <> 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi rolünü yalnızca işletme sahibi verebilir.');
    end if;
    v_refusal := coalesce(
      private.user_target_refusal(v_actor, v_target,
        case when private.user_payload_link(v_payload) is distinct from v_target.linked_staff_id
             then private.user_payload_link(v_payload) end),
      private.user_permission_refusal(v_actor, v_target, v_role, v_payload -> 'permissions'),
      private.user_reach_refusal(v_actor, v_target, private.user_profile_after(v_target, p_business_id, v_role, v_payload)),
      private.user_app_id_refusal(p_business_id, v_target, v_app_user_id));
    if v_refusal is not null then
      return v_refusal;
    end if;
    insert into public.business_user_profiles as p
      (business_id, auth_user_id, app_user_id, display_name, email, role, permissions, linked_staff_id,
       is_active, must_change_password)
    values
      (p_business_id, p_auth_user_id,
       v_app_user_id,
       btrim(coalesce(private.json_text(v_payload -> 'displayName'), '')),
       v_email, v_role, private.normalized_permissions(v_role, v_payload -> 'permissions'),
       private.user_payload_link(v_payload),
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
  end if;

  select * into v_target from public.business_user_profiles p where p.auth_user_id = p_auth_user_id;
  -- A deleted login's profile went with it; any other is checked as it is now.
  if v_target.auth_user_id is not null then
    if v_target.business_id <> p_business_id then
      return private.user_admin_refusal(404, 'Bulut kullanıcısı bulunamadı.');
    end if;
    v_refusal := private.user_target_refusal(v_actor, v_target, null);
    if v_refusal is not null then
      return v_refusal;
    end if;
  end if;
  if p_action = 'resetPassword' then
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

-- Online booking -----------------------------------------------------------------------

-- Is the appointment of that id, when the business has its record, in a branch
-- outside the list?
create function private.booking_appointment_elsewhere(
  p_business_id text, p_appointment_id text, p_branches text[]
) returns boolean
language sql stable
set search_path = ''
as $$
  select exists (
    select 1 from public.salon_records r
    where r.business_id = p_business_id and r.entity_type = 'appointments' and r.record_id = p_appointment_id
      and not private.branch_in(private.json_text(r.payload -> 'branchId'), p_branches))
$$;

-- Would a slot of the staff member in the branch take the time of someone who
-- does not work there? Only a staff record the business has tells; a slot the
-- guard already holds for that staff member in that branch only moves.
create function private.booking_staff_elsewhere(
  p_business_id text, p_appointment_id text, p_staff_id text, p_branch_id text
) returns boolean
language sql stable
set search_path = ''
as $$
  select exists (
      select 1 from public.salon_records s
      where s.business_id = p_business_id and s.entity_type = 'staff' and s.record_id = p_staff_id
        and s.deleted_at is null
        and not private.branch_in(p_branch_id, private.staff_payload_branches(s.payload)))
    and not exists (
      select 1 from public.booking_requests q
      where q.business_id = p_business_id and q.appointment_record_id = p_appointment_id
        and q.staff_record_id = p_staff_id
        and private.branch_or_main(q.branch_record_id) = private.branch_or_main(p_branch_id))
$$;

-- A slot is a login's to take, move, free or report on only in his branches:
-- the branch the guard holds it in, the branch a reservation asks for and the
-- branch of the appointment of that id; and a reservation takes only the time
-- of a staff member who works in the branch it asks for.
create or replace function private.booking_branch_refusal(
  p_profile public.business_user_profiles, p_business_id text, p_action text, p_payload jsonb
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_branches text[] := private.booking_branches(p_profile);
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
  v_staff text := btrim(coalesce(private.json_text(p_payload -> 'staffId'), ''));
  v_branch text := private.json_text(p_payload -> 'branchId');
  v_held text;
begin
  if p_action not in ('reserve', 'release', 'syncAppointmentStatus') or v_branches is null then
    return null;
  end if;
  select q.branch_record_id into v_held from public.booking_requests q
  where q.business_id = p_business_id and q.appointment_record_id = v_appointment;
  if (found and not private.branch_in(v_held, v_branches))
     or (p_action = 'reserve' and not private.branch_in(v_branch, v_branches))
     or private.booking_appointment_elsewhere(p_business_id, v_appointment, v_branches) then
    return private.booking_refusal(403, 'Bu mağazaya erişim yetkiniz yok.');
  end if;
  if p_action = 'reserve' and private.booking_staff_elsewhere(p_business_id, v_appointment, v_staff, v_branch) then
    return private.booking_refusal(403, 'Seçilen personel bu mağazada çalışmıyor.');
  end if;
  return null;
end
$$;

-- As before, and the appointment of that id, when the business has its record,
-- is his own staff member's too.
create or replace function private.booking_own_staff_refusal(
  p_profile public.business_user_profiles, p_business_id text, p_action text, p_payload jsonb
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_linked text := p_profile.linked_staff_id;
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
  v_held text;
  v_stored text;
begin
  if p_action not in ('reserve', 'release', 'syncAppointmentStatus')
     or p_profile.role = 'İşletme sahibi' or 'appointmentsAllStaff' = any (p_profile.permissions) then
    return null;
  end if;
  select q.staff_record_id into v_held from public.booking_requests q
  where q.business_id = p_business_id and q.appointment_record_id = v_appointment;
  select nullif(btrim(coalesce(private.json_text(r.payload -> 'staffId'), '')), '') into v_stored
  from public.salon_records r
  where r.business_id = p_business_id and r.entity_type = 'appointments' and r.record_id = v_appointment;
  if p_action = 'reserve' then
    if v_linked is null or btrim(coalesce(private.json_text(p_payload -> 'staffId'), '')) <> v_linked
       or v_held <> v_linked or v_stored <> v_linked then
      return private.booking_refusal(403, 'Bu personel için randevu oluşturma yetkiniz yok.');
    end if;
  elsif (v_held is not null and v_held is distinct from v_linked)
        or (v_stored is not null and v_stored is distinct from v_linked) then
    return private.booking_refusal(403, 'Randevu düzenleme yetkiniz yok.');
  end if;
  return null;
end
$$;

-- Switches the guard on and hands it the future appointments the device has,
-- as before; a login of some branches hands over only slots the rules above
-- would let him reserve.
create or replace function private.booking_enable(p_business_id text, p_actor uuid, p_payload jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_branches text[] := private.booking_branches(private.member_profile(p_actor, p_business_id));
  v_list jsonb := coalesce(p_payload -> 'appointments', '[]'::jsonb);
  v_entry jsonb;
  v_ids text[] := '{}';
  v_id text;
  v_branch text;
  v_start timestamptz;
  v_minutes integer;
  v_count integer := 0;
begin
  if jsonb_typeof(v_list) <> 'array' then
    raise exception 'Randevu listesi geçersiz.' using errcode = '22023';
  end if;
  insert into public.booking_profiles (business_id) values (p_business_id) on conflict (business_id) do nothing;
  perform 1 from public.booking_profiles bp where bp.business_id = p_business_id for update;

  for v_entry in select value from jsonb_array_elements(v_list) loop
    v_id := btrim(coalesce(private.json_text(v_entry -> 'appointment_record_id'), ''));
    v_branch := coalesce(nullif(v_entry ->> 'branch_record_id', ''), 'branch-main');
    v_start := private.booking_time(v_entry -> 'starts_at');
    begin
      v_minutes := (v_entry ->> 'duration_minutes')::numeric::integer;
    exception when others then
      v_minutes := null;
    end;
    if v_id = '' or v_start is null or v_minutes is null or v_minutes not between 1 and 1440
       or coalesce(v_entry ->> 'service_record_id', '') = '' or coalesce(v_entry ->> 'staff_record_id', '') = '' then
      continue;
    end if;
    v_ids := v_ids || v_id;
    if v_branches is not null
       and (not private.branch_in(v_branch, v_branches)
            or exists (select 1 from public.booking_requests q
                       where q.business_id = p_business_id and q.appointment_record_id = v_id
                         and not private.branch_in(q.branch_record_id, v_branches))
            or private.booking_appointment_elsewhere(p_business_id, v_id, v_branches)
            or private.booking_staff_elsewhere(p_business_id, v_id, v_entry ->> 'staff_record_id', v_branch)) then
      continue;
    end if;
    insert into public.booking_requests as q
      (business_id, source, branch_record_id, service_record_id, staff_record_id, starts_at,
       duration_minutes, status, appointment_record_id)
    values (p_business_id, 'manual', v_branch, v_entry ->> 'service_record_id', v_entry ->> 'staff_record_id',
            v_start, v_minutes, 'confirmed', v_id)
    on conflict (business_id, appointment_record_id) do update
      set branch_record_id = excluded.branch_record_id,
          service_record_id = excluded.service_record_id,
          staff_record_id = excluded.staff_record_id,
          starts_at = excluded.starts_at,
          duration_minutes = excluded.duration_minutes,
          status = case when private.booking_status_active(q.status) then q.status else 'confirmed' end,
          updated_at = now()
      where q.source = 'manual';
    v_count := v_count + 1;
  end loop;

  -- Manual reservations of future appointments that the device no longer has
  -- (cancelled or deleted while the guard was off) would block slots forever.
  update public.booking_requests q
  set status = 'cancelled', updated_at = now()
  where q.business_id = p_business_id and q.source = 'manual' and q.starts_at > now()
    and private.booking_status_active(q.status) and not (q.appointment_record_id = any (v_ids))
    and (v_branches is null or private.branch_in(q.branch_record_id, v_branches));

  update public.booking_profiles bp set enabled = true, updated_at = now(), updated_by = p_actor
  where bp.business_id = p_business_id;
  return jsonb_build_object('ok', true, 'enabled', true, 'bootstrapped', v_count);
end
$$;

-- Switched-off logins ---------------------------------------------------------------------

-- A login whose profile the business switched off. One without a profile is no
-- member (a business sign-up not yet finished) and keeps its own account.
create function private.login_switched_off(p_auth_user_id uuid) returns boolean
language sql stable
set search_path = ''
as $$
  select exists (select 1 from public.business_user_profiles p
                 where p.auth_user_id = p_auth_user_id and not p.is_active)
$$;

-- The auth service's access token hook (supabase/config.toml): a switched-off
-- login gets no new token from its refresh token. A sign-in with the password
-- still works, so that the program can say why it ends the session at once.
create function private.custom_access_token_hook(event jsonb) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_user text := coalesce(event ->> 'user_id', '');
begin
  if event ->> 'authentication_method' = 'token_refresh'
     and v_user ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
     and private.login_switched_off(v_user::uuid) then
    return jsonb_build_object('error', jsonb_build_object(
      'http_code', 403, 'message', 'Bu kullanıcı hesabı yönetici tarafından pasife alınmış.'));
  end if;
  return jsonb_build_object('claims', event -> 'claims');
end
$$;

-- Deletion requests are filed and cancelled only by active members (and by
-- accounts that belong to no business yet).
create or replace function public.request_current_account_deletion(p_reason text default '') returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_profile public.business_user_profiles;
  v_email text;
  v_id uuid;
  v_reason text := btrim(coalesce(p_reason, ''));
begin
  if v_uid is null then
    raise exception 'Hesap silme talebini yönetmek için bulut hesabınızla giriş yapın.' using errcode = '42501';
  end if;
  if private.login_switched_off(v_uid) then
    raise exception 'Bu kullanıcı hesabı yönetici tarafından pasife alınmış.' using errcode = '42501';
  end if;
  if char_length(v_reason) > 1000 then
    raise exception 'Açıklama en fazla 1000 karakter olabilir.' using errcode = '22023';
  end if;
  if exists (select 1 from public.account_deletion_requests r
             where r.auth_user_id = v_uid and r.status in ('pending', 'processing')) then
    raise exception 'Açık bir hesap silme talebiniz zaten bulunuyor.' using errcode = '23505';
  end if;
  select * into v_profile from public.business_user_profiles p where p.auth_user_id = v_uid;
  select u.email into v_email from auth.users u where u.id = v_uid;

  insert into public.account_deletion_requests (auth_user_id, email, business_id, scope, reason)
  values (v_uid, coalesce(v_email, ''), v_profile.business_id,
          case when v_profile.role = 'İşletme sahibi' then 'business' else 'account' end, v_reason)
  returning id into v_id;
  return jsonb_build_object('ok', true, 'id', v_id, 'status', 'pending');
end
$$;

create or replace function public.cancel_current_account_deletion_request() returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if private.login_switched_off(auth.uid()) then
    raise exception 'Bu kullanıcı hesabı yönetici tarafından pasife alınmış.' using errcode = '42501';
  end if;
  update public.account_deletion_requests r
  set status = 'cancelled', cancelled_at = now(), updated_at = now()
  where r.auth_user_id = auth.uid() and r.status = 'pending';
  if not found then
    raise exception 'İptal edilebilecek bekleyen bir silme talebi bulunamadı.' using errcode = 'P0001';
  end if;
  return jsonb_build_object('ok', true, 'status', 'cancelled');
end
$$;

create or replace function public.mark_current_password_changed() returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if private.login_switched_off(auth.uid()) then
    return jsonb_build_object('ok', false, 'message', 'Bu kullanıcı hesabı yönetici tarafından pasife alınmış.');
  end if;
  update public.business_user_profiles p
  set must_change_password = false, updated_at = now()
  where p.auth_user_id = auth.uid();
  if not found then
    return jsonb_build_object('ok', false, 'message', 'Bulut kullanıcı profili bulunamadı.');
  end if;
  return jsonb_build_object('ok', true);
end
$$;

-- Grants --------------------------------------------------------------------------

do $$
declare
  v_function regprocedure;
begin
  foreach v_function in array array[
    'private.id_text_unclean(text)',
    'private.id_fold(text)',
    'private.staff_payload_branches(jsonb)',
    'private.booking_appointment_elsewhere(text, text, text[])',
    'private.booking_staff_elsewhere(text, text, text, text)',
    'private.login_switched_off(uuid)',
    'private.custom_access_token_hook(jsonb)'
  ]::regprocedure[] loop
    execute format('revoke all on function %s from public', v_function);
    execute format('grant execute on function %s to service_role', v_function);
  end loop;
  -- The auth service runs the hook as its own role (a hosted project has it).
  if exists (select 1 from pg_roles where rolname = 'supabase_auth_admin') then
    grant usage on schema private to supabase_auth_admin;
    grant execute on function private.custom_access_token_hook(jsonb) to supabase_auth_admin;
  end if;
end
$$;
