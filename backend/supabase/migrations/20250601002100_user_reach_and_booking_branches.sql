-- Reach of the logins a user manager makes, and the branch of every booking slot.
--
-- A user manager limited to some branches made logins outside them: a login
-- without a staff member works in the main branch, and nothing checked the
-- branches of the login a create or an unlink left behind. He also could hand
-- a login another login's app user id, which hid that login from the owner's
-- users page. Booking slots were checked for their staff member but not their
-- branch, and switching online booking on cancelled the reservations of every
-- branch.

-- User administration -----------------------------------------------------------------

-- What a create or update leaves: the login with the role, permissions and
-- staff member the payload gives it.
create function private.user_profile_after(
  p_target public.business_user_profiles, p_business_id text, p_role text, p_payload jsonb
) returns public.business_user_profiles
language plpgsql stable
set search_path = ''
as $$
declare
  v_after public.business_user_profiles := p_target;
begin
  v_after.business_id := p_business_id;
  v_after.role := p_role;
  v_after.permissions := private.normalized_permissions(p_role, p_payload -> 'permissions');
  v_after.linked_staff_id := private.user_payload_link(p_payload);
  return v_after;
end
$$;

-- A user manager limited to some branches leaves every other login working
-- only in branches of his own: the staff member a login keeps or gets decides
-- them, and one without a staff member works in the main branch.
create function private.user_reach_refusal(
  p_actor public.business_user_profiles, p_target public.business_user_profiles, p_after public.business_user_profiles
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_branches text[] := private.user_admin_branches(p_actor);
  v_after_branches text[] := private.user_admin_branches(p_after);
begin
  if p_actor.role = 'İşletme sahibi' or v_branches is null then
    return null;
  end if;
  -- His own login keeps his staff member (checked before); its reach is his own.
  if p_target.auth_user_id is not null and p_target.auth_user_id = p_actor.auth_user_id then
    return null;
  end if;
  if v_after_branches is not null and v_branches @> v_after_branches then
    return null;
  end if;
  if p_after.linked_staff_id is null then
    return private.user_admin_refusal(403,
      'Bağlı personeli olmayan kullanıcı ana mağazada çalışır; ana mağazaya yetkiniz olmadığından böyle bir hesap açamaz veya personel bağlantısını kaldıramazsınız.');
  end if;
  return private.user_admin_refusal(403, 'Kullanıcıyı yetkili olmadığınız bir mağazanın personeline bağlayamazsınız.');
end
$$;

-- An app user id names one login of the business: a call that would give it
-- to another login is refused (the users page would show only one of them).
-- A login that already shares one keeps it.
create function private.user_app_id_refusal(
  p_business_id text, p_target public.business_user_profiles, p_app_user_id text
) returns jsonb
language sql stable
set search_path = ''
as $$
  select private.user_admin_refusal(409, 'Bu uygulama kullanıcısı başka bir bulut hesabına bağlı.')
  where p_app_user_id <> '' and p_app_user_id is distinct from p_target.app_user_id
    and exists (select 1 from public.business_user_profiles p
                where p.business_id = p_business_id and p.app_user_id = p_app_user_id
                  and p.auth_user_id is distinct from p_target.auth_user_id)
$$;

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
  v_app_user_id := btrim(coalesce(private.json_text(v_payload -> 'appUserId'), ''));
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

-- Records the profile after the auth-side work succeeded; the rights are
-- checked again on the profile as it is now.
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
  v_app_user_id := btrim(coalesce(private.json_text(v_payload -> 'appUserId'), ''));
  select * into v_target from public.business_user_profiles p where p.auth_user_id = p_auth_user_id;

  if p_action in ('create', 'update', 'repairCredentials') then
    v_other := v_target.business_id;
    if v_other is not null and v_other <> p_business_id then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
    if v_target.role = 'İşletme sahibi' and v_actor.role <> 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if v_role = 'İşletme sahibi' and v_actor.role <> 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi rolünü yalnızca işletme sahibi verebilir.');
    end if;
    -- Two calls giving one app user id to two logins take their turns here.
    perform pg_advisory_xact_lock(hashtextextended(p_business_id || '/' || v_app_user_id, 0));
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

-- The branches whose slots a login takes, moves and frees; null for every branch
-- (the owner and staff managers).
create function private.booking_branches(p_profile public.business_user_profiles) returns text[]
language sql stable
set search_path = ''
as $$
  select case when p_profile.role = 'İşletme sahibi' or 'staffManage' = any (p_profile.permissions) then null
              else private.profile_branch_ids(p_profile) end
$$;

-- A slot is a login's to take, move, free or report on only in his branches:
-- the branch the appointment holds now and, for a reservation, the one it asks for.
create function private.booking_branch_refusal(
  p_profile public.business_user_profiles, p_business_id text, p_action text, p_payload jsonb
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_branches text[] := private.booking_branches(p_profile);
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
  v_held text;
begin
  if p_action not in ('reserve', 'release', 'syncAppointmentStatus') or v_branches is null then
    return null;
  end if;
  select q.branch_record_id into v_held from public.booking_requests q
  where q.business_id = p_business_id and q.appointment_record_id = v_appointment;
  if (found and not private.branch_in(v_held, v_branches))
     or (p_action = 'reserve' and not private.branch_in(private.json_text(p_payload -> 'branchId'), v_branches)) then
    return private.booking_refusal(403, 'Bu mağazaya erişim yetkiniz yok.');
  end if;
  return null;
end
$$;

-- Switches the guard on and hands it the future appointments the device has.
-- A login of some branches hands over and clears only the slots of those:
-- his device holds no others, so their absence from his list means nothing.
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
                         and not private.branch_in(q.branch_record_id, v_branches))) then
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

-- The booking actions, with the branch of every slot checked.
create or replace function public.booking_admin(p_actor uuid, p_business_id text, p_action text, p_payload jsonb)
returns jsonb
language plpgsql volatile
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_enabled boolean;
  v_refusal jsonb;
  v_text text;
begin
  if p_actor is null then
    return private.booking_refusal(401, 'Oturum bulunamadı.');
  end if;
  v_profile := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_profile.auth_user_id is null then
    return private.booking_refusal(403, 'Bu işletmenin online randevu işlemlerine erişim yetkiniz yok.');
  end if;

  -- Settings: appointment managers who are the owner or see every staff member's book.
  if p_action in ('getConfig', 'saveConfig', 'uploadLogo', 'enable', 'disable')
     and not (private.has_permission(v_profile, 'appointmentsManage')
              and (v_profile.role = 'İşletme sahibi' or 'appointmentsAllStaff' = any (v_profile.permissions))) then
    return private.booking_refusal(403, 'Online randevu ayarlarını yönetme yetkiniz yok.');
  end if;
  -- Slots: anyone who may manage appointments, for his own staff member's book in his own branches.
  if p_action in ('reserve', 'release', 'syncAppointmentStatus')
     and not private.has_permission(v_profile, 'appointmentsManage') then
    return private.booking_refusal(403, 'Randevu düzenleme yetkiniz yok.');
  end if;
  v_text := private.booking_payload_refusal(v_payload);
  if v_text is not null then
    return private.booking_refusal(400, v_text);
  end if;
  v_refusal := coalesce(private.booking_own_staff_refusal(v_profile, p_business_id, p_action, v_payload),
                       private.booking_branch_refusal(v_profile, p_business_id, p_action, v_payload));
  if v_refusal is not null then
    return v_refusal;
  end if;

  begin
    case p_action
      when 'status' then
        select bp.enabled into v_enabled from public.booking_profiles bp where bp.business_id = p_business_id;
        return private.booking_ok(jsonb_build_object('ok', true, 'enabled', coalesce(v_enabled, false)));
      when 'getConfig' then
        return private.booking_ok(private.booking_config(p_business_id));
      when 'saveConfig' then
        return private.booking_ok(private.booking_save_config(p_business_id, p_actor, v_payload));
      when 'uploadLogo' then
        return private.booking_ok(jsonb_build_object('ok', true));
      when 'enable' then
        return private.booking_ok(private.booking_enable(p_business_id, p_actor, v_payload));
      when 'disable' then
        insert into public.booking_profiles (business_id) values (p_business_id) on conflict (business_id) do nothing;
        update public.booking_profiles bp set enabled = false, updated_at = now(), updated_by = p_actor
        where bp.business_id = p_business_id;
        return private.booking_ok(jsonb_build_object('ok', true, 'enabled', false));
      when 'reserve' then
        return private.booking_ok(private.booking_reserve(p_business_id, v_payload));
      when 'release' then
        return private.booking_ok(private.booking_release(p_business_id, v_payload));
      when 'syncAppointmentStatus' then
        return private.booking_ok(private.booking_sync_status(p_business_id, v_payload));
      else
        return private.booking_refusal(400, 'Bilinmeyen online randevu işlemi.');
    end case;
  exception
    when sqlstate 'VR409' then
      return private.booking_refusal(409, sqlerrm);
    when unique_violation then
      return private.booking_refusal(409, 'Bu online randevu adresi başka bir işletme tarafından kullanılıyor.');
    when sqlstate '22023' or check_violation or not_null_violation or invalid_text_representation
         or numeric_value_out_of_range or invalid_datetime_format or datetime_field_overflow
         or program_limit_exceeded then
      return private.booking_refusal(400, case when sqlstate = '22023' then sqlerrm
                                               else 'Online randevu ayarları geçersiz.' end);
  end;
end
$$;

-- Grants --------------------------------------------------------------------------

do $$
declare
  v_function regprocedure;
begin
  foreach v_function in array array[
    'private.user_profile_after(public.business_user_profiles, text, text, jsonb)',
    'private.user_reach_refusal(public.business_user_profiles, public.business_user_profiles, public.business_user_profiles)',
    'private.user_app_id_refusal(text, public.business_user_profiles, text)',
    'private.booking_branches(public.business_user_profiles)',
    'private.booking_branch_refusal(public.business_user_profiles, text, text, jsonb)'
  ]::regprocedure[] loop
    execute format('revoke all on function %s from public', v_function);
    execute format('grant execute on function %s to service_role', v_function);
  end loop;
end
$$;
