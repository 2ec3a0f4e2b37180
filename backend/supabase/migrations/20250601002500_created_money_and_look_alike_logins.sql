-- A ticket a member creates, and money a member adds, pass the checks an edit
-- passes; a completed appointment's price follows only the steps that carry
-- it; logins that only look like another are refused.
--
-- A login without the right to correct closed tickets created a paid direct
-- sale of 100 paid 1e12 (then refunded 1e12), paid tickets with a payment of
-- -1,000,000 or a discount of -1e6, open tickets with a discount of 1e12,
-- payments and prices given as the text "100", a paid ticket closed on a day
-- long gone and one changed "in 2099" (which wins every later comparison of
-- times). The tickets right alone repriced a completed appointment with no
-- ticket involved. A user manager made logins whose e-mail held a zero-width
-- space and whose app user id mixed a Cyrillic letter among Latin ones.
--
-- What the cloud already holds stays usable: every check below judges only
-- what the write changes (a new ticket changes everything it holds).

-- Tickets -------------------------------------------------------------------------------

-- The gross of a ticket's lines, as the program's tax reading makes it: a price
-- that leaves its tax out gains its rate, which the checks keep to 0–100.
create function private.ticket_lines_gross(p_lines jsonb) returns numeric
language sql immutable
set search_path = ''
as $$
  select coalesce(sum(
    coalesce(private.json_number(l.value -> 'quantity'), 1) * coalesce(private.json_number(l.value -> 'unitPrice'), 0)
    * case when l.value -> 'taxSpec' ->> 'priceMode' = 'exclusive'
                and coalesce(l.value -> 'taxSpec' ->> 'treatment', 'taxable') not in ('zeroRated', 'exempt')
           then 1 + greatest(coalesce(private.json_number(l.value -> 'taxSpec' -> 'rate'), 0), 0) / 100
           else 1 end), 0)
  from jsonb_array_elements(case when jsonb_typeof(p_lines) = 'array' then p_lines else '[]'::jsonb end) l
  where jsonb_typeof(l.value) = 'object'
$$;

-- The entries of a list that the stored list does not hold as they are.
create function private.json_new_entries(p_new jsonb, p_old jsonb) returns setof jsonb
language sql immutable
set search_path = ''
as $$
  select e.value
  from jsonb_array_elements(case when jsonb_typeof(p_new) = 'array' then p_new else '[]'::jsonb end) e
  where not (case when jsonb_typeof(p_old) = 'array' then p_old else '[]'::jsonb end) @> jsonb_build_array(e.value)
$$;

-- Is a time field a time no later than two days after the server's clock (a
-- device's local time may run a day ahead of it)? Missing counts as kept.
create function private.json_time_not_ahead(p_value jsonb) returns boolean
language sql stable
set search_path = ''
as $$
  select coalesce(jsonb_typeof(p_value), 'null') = 'null'
      or coalesce(private.json_local_time(p_value) <= (now() at time zone 'utc') + interval '2 days', false)
$$;

-- The sense of a ticket's money, for everyone and for a new ticket as for a
-- changed one: new lines hold numbers not below 0 and a tax rate of 0–100, new
-- payments numbers above 0 and at most 1e12, a changed discount a number
-- between 0 and the lines' gross, and payments added never take the sum paid
-- above the ticket's total (the program gives no change).
create function private.ticket_money_refusal(p_old jsonb, p_new jsonb) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_gross numeric;
  v_discount numeric;
  -- The program's 0.009, and half a kuruş of each line's rounding.
  v_slack numeric := 0.009 + 0.005 * private.json_array_len(p_new -> 'lines');
begin
  if coalesce(jsonb_typeof(p_new -> 'lines'), 'null') not in ('array', 'null')
     or coalesce(jsonb_typeof(p_new -> 'payments'), 'null') not in ('array', 'null') then
    return 'Adisyonun satır veya tahsilat listesi geçersiz';
  end if;
  if exists (select 1 from private.json_new_entries(p_new -> 'lines', p_old -> 'lines') l
             where jsonb_typeof(l) <> 'object'
                or coalesce(jsonb_typeof(l -> 'quantity'), 'null') not in ('number', 'null')
                or coalesce(jsonb_typeof(l -> 'unitPrice'), 'null') not in ('number', 'null')
                or private.json_number(l -> 'quantity') < 0 or private.json_number(l -> 'unitPrice') < 0
                or (coalesce(jsonb_typeof(l -> 'taxSpec' -> 'rate'), 'null') <> 'null'
                    and not coalesce(private.json_number(l -> 'taxSpec' -> 'rate') between 0 and 100, false))) then
    return 'Adisyon satırının miktarı, fiyatı ve vergi oranı sıfırdan küçük olmayan birer sayı olmalıdır';
  end if;
  if exists (select 1 from private.json_new_entries(p_new -> 'payments', p_old -> 'payments') e
             where not coalesce(private.json_number(e -> 'amount') > 0 and private.json_number(e -> 'amount') <= 1e12,
                                false)) then
    return 'Tahsilat tutarı sıfırdan büyük bir sayı olmalıdır';
  end if;
  v_gross := private.ticket_lines_gross(p_new -> 'lines');
  if p_old is null or coalesce(p_old -> 'discountAmount', '0'::jsonb) is distinct from coalesce(p_new -> 'discountAmount', '0'::jsonb) then
    v_discount := private.json_number(coalesce(p_new -> 'discountAmount', '0'::jsonb));
    if v_discount is null or v_discount < 0 or v_discount > v_gross + v_slack then
      return 'İndirim, sıfır ile adisyonun toplamı arasında bir sayı olmalıdır';
    end if;
  end if;
  if exists (select 1 from private.json_new_entries(p_new -> 'payments', p_old -> 'payments'))
     and private.json_amount_sum(p_new -> 'payments')
         > v_gross - greatest(coalesce(private.json_number(p_new -> 'discountAmount'), 0), 0) + v_slack then
    return 'Tahsilat toplamı adisyonun toplamını aşamaz';
  end if;
  return null;
end
$$;

-- Without the right to correct closed tickets, a ticket's times are the
-- program's own: one closed by this write (a new paid ticket, or an open one
-- paid) closes now, give or take a device's clock and a month offline, and no
-- change is dated ahead of the server's clock. A ticket paid without a closing
-- time is left to the program's reading, as before.
create function private.ticket_times_refusal(p_profile public.business_user_profiles, p_old jsonb, p_new jsonb)
returns text
language plpgsql stable
set search_path = ''
as $$
declare
  v_closing boolean := private.ticket_status(p_new) <> 'open'
                       and (p_old is null or private.ticket_status(p_old) = 'open');
  v_closed timestamp := private.json_local_time(p_new -> 'closedAt');
begin
  if private.holds_state_right(p_profile, 'ticketsClosedEdit') then
    return null;
  end if;
  if (p_old is null or not private.json_same_time(p_old -> 'updatedAt', p_new -> 'updatedAt'))
     and not private.json_time_not_ahead(p_new -> 'updatedAt') then
    return 'Adisyonun değişiklik zamanı ileri bir tarih olamaz';
  end if;
  if v_closing and coalesce(jsonb_typeof(p_new -> 'closedAt'), 'null') <> 'null' and not coalesce(v_closed between (now() at time zone 'utc') - interval '31 days'
                                           and (now() at time zone 'utc') + interval '2 days', false) then
    return 'Adisyonun kapanış zamanı yalnızca kapatıldığı an olabilir';
  end if;
  return null;
end
$$;

-- The state rules as before, then the money and times of a ticket.
alter function private.record_state_refusal(public.business_user_profiles, text, public.salon_records, jsonb, boolean)
  rename to record_state_refusal_before_created_money;

create function private.record_state_refusal(
  p_profile public.business_user_profiles, p_entity_type text, p_stored public.salon_records,
  p_payload jsonb, p_deleted boolean
) returns text
language sql stable
set search_path = ''
as $$
  select coalesce(
    private.record_state_refusal_before_created_money(p_profile, p_entity_type, p_stored, p_payload, p_deleted),
    case when p_entity_type = 'salesTickets' and not coalesce(p_deleted, false)
              and (p_stored.record_id is null or p_payload is distinct from p_stored.payload)
         then coalesce(private.ticket_money_refusal(p_stored.payload, p_payload),
                       private.ticket_times_refusal(p_profile, p_stored.payload, p_payload)) end)
$$;

-- Completed appointments ------------------------------------------------------------

-- A completed appointment's price changes with the right to change completed
-- appointments, or through the ticket step that writes it: a line price of its
-- ticket (the tickets right, on a ticket that holds the appointment), a closed
-- ticket's correction or the removal of its line (the rights to correct or to
-- delete closed tickets), each naming itself in the price source.
create function private.completed_price_refusal(
  p_profile public.business_user_profiles, p_old jsonb, p_new jsonb
) returns text
language sql stable
set search_path = ''
as $$
  select case
    when p_old ->> 'status' is distinct from 'completed' or p_new ->> 'status' is distinct from 'completed'
         or private.holds_state_right(p_profile, 'appointmentsCompletedEdit')
         or (p_old -> 'price' is not distinct from p_new -> 'price'
             and p_old -> 'priceSource' is not distinct from p_new -> 'priceSource') then null
    when p_new ->> 'priceSource' = 'Adisyonda değiştirildi'
         and private.holds_state_right(p_profile, 'ticketsManage')
         and exists (select 1 from public.salon_records t
                     cross join lateral jsonb_array_elements(case when jsonb_typeof(t.payload -> 'lines') = 'array'
                                                                  then t.payload -> 'lines' else '[]'::jsonb end) l
                     where t.business_id = p_profile.business_id and t.entity_type = 'salesTickets'
                       and t.deleted_at is null and l.value ->> 'appointmentId' = p_old ->> 'id') then null
    when p_new ->> 'priceSource' = 'Kapanmış adisyonda düzeltildi'
         and private.holds_state_right(p_profile, 'ticketsClosedEdit') then null
    when p_new ->> 'priceSource' = 'Kapanmış adisyondan hizmet kaldırıldı'
         and private.json_number(p_new -> 'price') = 0
         and (private.holds_state_right(p_profile, 'ticketsClosedEdit')
              or private.holds_state_right(p_profile, 'ticketsClosedDelete')) then null
    else 'Tamamlanmış randevunun fiyatını düzenleme yetkiniz yok'
  end
$$;

alter function private.completed_appointment_change_refusal(public.business_user_profiles, jsonb, jsonb)
  rename to completed_appointment_change_refusal_before_price;

create function private.completed_appointment_change_refusal(
  p_profile public.business_user_profiles, p_old jsonb, p_new jsonb
) returns text
language sql stable
set search_path = ''
as $$
  select coalesce(private.completed_appointment_change_refusal_before_price(p_profile, p_old, p_new),
                  private.completed_price_refusal(p_profile, p_old, p_new))
$$;

-- Logins ----------------------------------------------------------------------------------

-- Letters of more than one of the scripts whose letters look alike (Latin,
-- Greek, Cyrillic, Armenian): "user-оwner" with a Cyrillic "о" reads as the
-- owner's id.
create function private.mixes_look_alike_scripts(p_text text) returns boolean
language sql immutable
set search_path = ''
as $$
  select (case when p_text ~ '[A-Za-z\u00c0-\u024f\u1e00-\u1eff]' then 1 else 0 end
        + case when p_text ~ '[\u0370-\u03ff\u1f00-\u1fff]' then 1 else 0 end
        + case when p_text ~ '[\u0400-\u052f\u1c80-\u1c8f\u2de0-\u2dff\ua640-\ua69f]' then 1 else 0 end
        + case when p_text ~ '[\u0530-\u058f]' then 1 else 0 end) > 1
$$;

alter function private.user_payload_refusal(jsonb) rename to user_payload_refusal_before_look_alikes;

-- As before, and an e-mail holds no blank, control or invisible character, and
-- an app user id mixes no scripts that look alike.
create function private.user_payload_refusal(p_payload jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$
  select coalesce(private.user_payload_refusal_before_look_alikes(p_payload), case
    when jsonb_typeof(p_payload -> 'email') = 'string' and private.id_text_unclean(btrim(p_payload ->> 'email'))
      then private.user_admin_refusal(400, 'E-posta adresi boşluk veya görünmez karakter içeremez.')
    when jsonb_typeof(p_payload -> 'appUserId') = 'string' and private.mixes_look_alike_scripts(p_payload ->> 'appUserId')
      then private.user_admin_refusal(400,
             'Uygulama kullanıcısı kimliği farklı alfabelerin harflerini bir arada içeremez.')
  end)
$$;

-- Grants --------------------------------------------------------------------------

do $$
declare
  v_function regprocedure;
begin
  foreach v_function in array array[
    'private.ticket_lines_gross(jsonb)',
    'private.json_new_entries(jsonb, jsonb)',
    'private.json_time_not_ahead(jsonb)',
    'private.ticket_money_refusal(jsonb, jsonb)',
    'private.ticket_times_refusal(public.business_user_profiles, jsonb, jsonb)',
    'private.record_state_refusal(public.business_user_profiles, text, public.salon_records, jsonb, boolean)',
    'private.completed_price_refusal(public.business_user_profiles, jsonb, jsonb)',
    'private.completed_appointment_change_refusal(public.business_user_profiles, jsonb, jsonb)',
    'private.mixes_look_alike_scripts(text)',
    'private.user_payload_refusal(jsonb)'
  ]::regprocedure[] loop
    execute format('revoke all on function %s from public', v_function);
    execute format('grant execute on function %s to service_role', v_function);
  end loop;
end
$$;
