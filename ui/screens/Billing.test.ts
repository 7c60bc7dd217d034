import { render, screen, within } from '@testing-library/svelte'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { answerCommands, callsOf, pending } from '../test/host'
import Billing from './Billing.svelte'

vi.mock('../foundation/invoke', async (original) => ({
  ...(await original()),
  invokeCommand: vi.fn(),
}))

const PLANS = [
  { code: 'pro', name: 'Профи', priceMonthlyRub: 4900, sortOrder: 3 },
  { code: 'start', name: 'Старт', priceMonthlyRub: 990, sortOrder: 1 },
  { code: 'team', name: 'Команда', priceMonthlyRub: 2490, sortOrder: 2 },
]
const SUBSCRIPTION = {
  planName: 'Команда',
  planCode: 'team',
  status: 'Trialing',
  priceMonthlyRub: 2490,
  currentPeriodEnd: '2025-01-31',
  trialEndsAt: '2025-01-14',
}

type Handler = (args: Record<string, unknown>) => unknown

function showBilling(
  plans: unknown,
  subscription: unknown,
  checkout: Handler = () => null,
  extra = {},
) {
  answerCommands({
    api_request: (args) => {
      if (args.path === '/api/v1/billing/plans') return plans instanceof Function ? plans() : plans
      if (args.path === '/api/v1/billing/subscription')
        return subscription instanceof Function ? subscription() : subscription
      return checkout(args)
    },
    'plugin:opener|open_url': () => null,
    ...extra,
  })
  render(Billing)
  return userEvent.setup()
}

const NBSP = '\u00a0'
const planCards = () => [...document.querySelectorAll('.grid .card')]

describe('Billing', () => {
  it('shows the subscription and the plans by sort order, the current one not for sale', async () => {
    showBilling(PLANS, SUBSCRIPTION)
    expect(await screen.findByText('Текущая подписка')).toBeInTheDocument()
    expect(screen.getByText('Пробный период', { selector: '.badge' })).toHaveClass('muted')
    const valueOf = (caption: string) =>
      screen.getByRole('heading', { name: caption, level: 3 }).nextElementSibling
    expect(valueOf('Стоимость')?.textContent).toBe(`2${NBSP}490 ₽ / мес`)
    expect(valueOf('Период до')?.textContent).toBe('31.01.2025')
    expect(screen.getByText('Пробный период до 14.01.2025')).toHaveClass('notice')
    expect(planCards().map((card) => card.firstElementChild?.textContent)).toEqual([
      'Старт',
      'Команда',
      'Профи',
    ])
    expect(planCards()[0]?.children[1]?.textContent).toBe('990 ₽/ мес')
    expect(
      within(planCards()[1] as HTMLElement).getByRole('button', { name: 'Текущий тариф' }),
    ).toBeDisabled()
    expect(screen.getAllByRole('button', { name: 'Перейти' })).toHaveLength(2)
  })

  it.each([
    [{ planName: null, planCode: 'team' }, 'team'],
    [{ planName: null, planCode: null }, '—'],
  ])('names the plan of %j as %j', async (names, shown) => {
    showBilling(PLANS, { ...SUBSCRIPTION, ...names })
    const caption = await screen.findByRole('heading', { name: 'Тариф', level: 3 })
    expect(caption.nextElementSibling).toHaveTextContent(shown)
  })

  it('without plans shows the failure over an empty grid, and the subscription still', async () => {
    showBilling(() => Promise.reject('Недостаточно прав: billing.view'), SUBSCRIPTION)
    expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно прав: billing.view')
    expect(screen.getByText('Доступные тарифы')).toBeInTheDocument()
    expect(planCards()).toHaveLength(0)
    expect(screen.getByText('Текущая подписка')).toBeInTheDocument()
  })

  it.each([
    [
      'a payment page',
      { confirmationUrl: 'https://pay.example.ru/p/1' },
      'Открыта страница оплаты в браузере.',
      1,
    ],
    ['a message', { message: 'Этот тариф уже подключён' }, 'Этот тариф уже подключён', 0],
    ['nothing', {}, 'Заявка на смену тарифа принята.', 0],
  ])('a checkout answered with %s says so', async (_name, answer, text, opened) => {
    const user = showBilling(
      PLANS,
      () => Promise.reject('нет'),
      () => answer,
    )
    await user.click((await screen.findAllByRole('button', { name: 'Перейти' }))[2]!)
    expect(await screen.findByText(text)).toHaveClass('success')
    expect(callsOf('api_request').at(-1)).toEqual({
      method: 'POST',
      path: '/api/v1/billing/checkout',
      body: { planCode: 'pro', months: 1, returnUrl: 'http://127.0.0.1:8787/billing' },
    })
    expect(callsOf('plugin:opener|open_url')).toHaveLength(opened)
  })

  it.each([
    [
      'a mail address',
      'mailto:pay@example.ru',
      () => null,
      'Сервер прислал недопустимый адрес страницы оплаты.',
      0,
    ],
    [
      'a script',
      'javascript:alert(1)',
      () => null,
      'Сервер прислал недопустимый адрес страницы оплаты.',
      0,
    ],
    [
      'a browser that cannot be opened',
      'https://pay.example.ru/p/1',
      () =>
        Promise.reject('не удалось открыть «https://pay.example.ru/p/1»: Operation not supported'),
      'Не удалось открыть браузер. Скопируйте адрес страницы оплаты и откройте его в браузере:',
      1,
    ],
  ])(
    'a checkout with %s shows the failure, not an opened page',
    async (_name, url, opener, text, opened) => {
      const user = showBilling(PLANS, null, () => ({ confirmationUrl: url }), {
        'plugin:opener|open_url': opener,
      })
      await user.click((await screen.findAllByRole('button', { name: 'Перейти' }))[0]!)
      expect(await screen.findByRole('alert')).toHaveTextContent(text)
      expect(document.querySelector('.success')).toBeNull()
      expect(callsOf('plugin:opener|open_url')).toHaveLength(opened)
    },
  )

  it('offers the address of a payment page the browser could not open, to copy', async () => {
    const url = 'https://pay.example.ru/p/1'
    const user = showBilling(PLANS, null, () => ({ confirmationUrl: url }), {
      'plugin:opener|open_url': () => Promise.reject('Operation not supported'),
    })
    const copy = vi.spyOn(navigator.clipboard, 'writeText')
    await user.click((await screen.findAllByRole('button', { name: 'Перейти' }))[0]!)
    expect(await screen.findByRole('textbox', { name: 'Адрес страницы оплаты' })).toHaveValue(url)
    expect(screen.getByRole('alert')).not.toHaveTextContent('Operation not supported')
    await user.click(screen.getByRole('button', { name: 'Копировать' }))
    expect(copy).toHaveBeenCalledWith(url)
    expect(screen.getByRole('button', { name: 'Скопировано' })).toBeInTheDocument()
  })

  it.each([
    ['after a checkout went to the browser', true, 'Профи'],
    ['with no checkout', false, 'Старт'],
  ])(
    'the window coming back to the front %s loads the subscription again: %s',
    async (_name, checkout, shown) => {
      let plan = 'start'
      const subscription = () => ({
        planCode: plan,
        planName: plan === 'start' ? 'Старт' : 'Профи',
        status: 'Active',
      })
      const user = showBilling(PLANS, subscription, () => ({
        confirmationUrl: 'https://pay.example.ru/p/1',
      }))
      await screen.findAllByRole('button', { name: 'Перейти' })
      if (checkout) await user.click(screen.getAllByRole('button', { name: 'Перейти' })[0]!)
      plan = 'pro'
      window.dispatchEvent(new FocusEvent('focus'))
      await vi.waitFor(() => expect(document.querySelector('.card.pad')).toHaveTextContent(shown))
      await new Promise((resolve) => setTimeout(resolve, 10))
      expect(document.querySelector('.card.pad')).toHaveTextContent(shown)
    },
  )

  it("keeps a plan busy until its own checkout ends, whatever another plan's does", async () => {
    const answers: Record<string, ReturnType<typeof pending>> = { start: pending(), pro: pending() }
    const user = showBilling(
      PLANS,
      null,
      (args) => answers[(args.body as { planCode: string }).planCode]!.promise,
    )
    const [start, , pro] = await screen.findAllByRole('button', { name: 'Перейти' })
    await user.click(start!)
    await user.click(pro!)
    expect(
      [start, pro].map((b) => [b!.textContent?.trim(), (b as HTMLButtonElement).disabled]),
    ).toEqual([
      ['…', true],
      ['…', true],
    ])
    answers.pro!.resolve({})
    await screen.findByText('Заявка на смену тарифа принята.')
    expect([start!.textContent?.trim(), pro!.textContent?.trim()]).toEqual(['…', 'Перейти'])
    await user.click(start!)
    expect(callsOf('api_request').filter(({ method }) => method === 'POST')).toHaveLength(2)
  })
})
