import { useState } from 'react';

import { useSignInSession } from '../../backend/session';
import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import {
  cloudAddressOf,
  MIN_SECRET_LENGTH,
  signatureFormats,
  useCloudWebhooks,
  type SignatureFormat,
} from './cloudWebhooks';

const t = () => texts.settings.cloud;

/**
 * The streamer's private address for cloud services. Only the token's hash is
 * kept by the backend, so the address can be shown just after it was made
 * (held in this page's memory, never stored); "New address" makes another.
 */
export function CloudWebhooksPanel() {
  const { session } = useSignInSession();
  const { address, makeAddress, saveSigning } = useCloudWebhooks(session !== null);
  const [token, setToken] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);

  const renew = () => {
    setBusy(true);
    setFailed(false);
    makeAddress()
      .then(
        ({ token }) => setToken(token),
        (error: unknown) => {
          logFailure('making a cloud webhook address failed', error);
          setFailed(true);
        },
      )
      .finally(() => setBusy(false));
  };

  return (
    <section className="page-panel settings-panel">
      <h2 className="page-heading">{t().heading}</h2>
      <p className="settings-hint">{t().intro}</p>
      {session === null ? (
        <p>{t().signedOut}</p>
      ) : (
        <>
          {token !== null ? (
            <CopyCloudAddress address={cloudAddressOf(token)} />
          ) : (
            <p className="settings-hint">{address ? t().shownOnce : t().none}</p>
          )}
          <div className="settings-row">
            <button className="settings-button is-primary" disabled={busy} onClick={renew}>
              {t().newAddress}
            </button>
            {address && token === null && <span className="settings-caption">{t().oldStops}</span>}
          </div>
          {failed && <p className="settings-error">{t().newAddressFailed}</p>}
          {address != null && address.dropped > 0 && <p className="settings-hint">{t().dropped(address.dropped)}</p>}
          {address != null && (
            <SigningForm
              signed={address.signed}
              header={address.signatureHeader}
              format={address.signatureFormat}
              save={saveSigning}
            />
          )}
        </>
      )}
    </section>
  );
}

function CopyCloudAddress({ address }: { address: string }) {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    navigator.clipboard.writeText(address).then(
      () => setCopied(true),
      (error: unknown) => logFailure('copying the cloud webhook address failed', error),
    );
  };
  return (
    <div className="settings-row">
      <div>
        <code className="settings-value">{address}</code>
        <div className="settings-hint">{t().pathHint}</div>
      </div>
      <button type="button" className="settings-button is-quiet" onClick={copy}>
        {t().copy}
      </button>
      <span role="status">{copied ? t().copied : ''}</span>
    </div>
  );
}

type SigningFormProps = {
  signed: boolean;
  header: string | null;
  format: SignatureFormat | null;
  save: (args: { secret: string | null; signatureHeader: string; signatureFormat: SignatureFormat }) => Promise<null>;
};

function SigningForm({ signed, header, format, save }: SigningFormProps) {
  const [secret, setSecret] = useState('');
  const [headerName, setHeaderName] = useState(header ?? 'X-Signature');
  const [signatureFormat, setSignatureFormat] = useState<SignatureFormat>(format ?? 'sha256=hex');
  const [problem, setProblem] = useState<string | null>(null);

  const submit = (value: string | null) => {
    if (value !== null && value.length < MIN_SECRET_LENGTH) {
      setProblem(t().secretTooShort(MIN_SECRET_LENGTH));
      return;
    }
    setProblem(null);
    save({ secret: value, signatureHeader: headerName, signatureFormat }).then(
      () => setSecret(''),
      (error: unknown) => {
        logFailure('saving the cloud webhook secret failed', error);
        setProblem(t().secretSaveFailed);
      },
    );
  };

  return (
    <form
      className="settings-cloud-signing"
      onSubmit={(event) => {
        event.preventDefault();
        submit(secret);
      }}
    >
      <p className="settings-caption">{signed ? t().signed : t().unsigned}</p>
      <label className="settings-label">
        {t().secret}
        <input
          className="settings-input"
          type="password"
          autoComplete="off"
          value={secret}
          onChange={(event) => setSecret(event.target.value)}
        />
      </label>
      <label className="settings-label">
        {t().header}
        <input className="settings-input" value={headerName} onChange={(event) => setHeaderName(event.target.value)} />
      </label>
      <label className="settings-label">
        {t().format}
        <select
          className="settings-input"
          value={signatureFormat}
          onChange={(event) => setSignatureFormat(event.target.value as SignatureFormat)}
        >
          {signatureFormats.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </label>
      <div className="settings-row">
        <button type="submit" className="settings-button is-quiet">
          {t().saveSecret}
        </button>
        {signed && (
          <button type="button" className="settings-button is-quiet" onClick={() => submit(null)}>
            {t().removeSecret}
          </button>
        )}
      </div>
      {problem !== null && <p className="settings-error">{problem}</p>}
    </form>
  );
}
